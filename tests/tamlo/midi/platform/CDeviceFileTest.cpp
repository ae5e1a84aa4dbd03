/*
 * Checks which files the WinMM layer opens as MIDI devices and what it does to terminal settings.
 * Each case lists one virtual device at a path through VirtualDevice, then tries both an input and
 * an output open on it. Among the listed paths only the FIFO opens. The second test shows that a
 * pseudo terminal is made raw while any of its handles is open, and gets its settings back when
 * the last one closes.
 */
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/midi/platform/WinMM.h"

#include "virtual_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using Tamlo::FS::CFileDescriptor;

namespace
{
namespace fs = std::filesystem;

// Lists one virtual device, "Dev" at the path, while it lives.
class VirtualDevice
{
public:
    explicit VirtualDevice(const std::string& path) : m_devices("Dev=" + path) {}

    // The device is the last input because virtual devices are listed after any hardware port; the
    // output open uses the same index.
    static UINT Index() { return midiInGetNumDevs() - 1; }

private:
    TestSupport::VirtualDevices m_devices;
};

// Compares only the four mode flag words, not the control characters or the speeds.
bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}
} // namespace

TEST(DeviceFile, OnlyPseudoTerminalsFifosAndMidiPortsAreOpened)
{
    // The process id in the folder name keeps concurrent runs apart.
    const fs::path folder =
        fs::temp_directory_path() / ("pellor-device-file-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string fifo = (folder / "fifo").string();
    const std::string plain = (folder / "plain").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(plain).put('\0');
    // The user's terminal, when the test has one, must come out untouched.
    const CFileDescriptor terminal(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    termios terminalBefore = {};
    const bool haveTerminal = terminal.IsOpen() && tcgetattr(terminal.Get(), &terminalBefore) == 0;

    const struct
    {
        std::string path;
        MMRESULT expected;
    } cases[] = {
        {"/dev/tty", MIDIERR_NODEVICE},  {"/dev/zero", MIDIERR_NODEVICE},
        {"/dev/null", MIDIERR_NODEVICE}, {"/dev/ptmx", MIDIERR_NODEVICE},
        {plain, MIDIERR_NODEVICE},       {folder.string(), MIDIERR_NODEVICE},
        {fifo, MMSYSERR_NOERROR},
    };
    for (const auto& item : cases)
    {
        const VirtualDevice device(item.path);
        HMIDIIN in = nullptr;
        EXPECT_EQ(midiInOpen(&in, VirtualDevice::Index(), 0, 0, CALLBACK_NULL), item.expected)
            << item.path;
        HMIDIOUT out = nullptr;
        EXPECT_EQ(midiOutOpen(&out, VirtualDevice::Index(), 0, 0, CALLBACK_NULL), item.expected)
            << item.path;
        // A handle is closed only when its open actually set one.
        if (in)
        {
            EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
        }
        if (out)
        {
            EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
        }
    }
    if (haveTerminal)
    {
        termios terminalAfter = {};
        ASSERT_EQ(tcgetattr(terminal.Get(), &terminalAfter), 0);
        EXPECT_TRUE(SameSettings(terminalBefore, terminalAfter));
    }
    fs::remove_all(folder);
}

TEST(DeviceFile, PseudoTerminalGetsItsSettingsBackWhenItsLastFileCloses)
{
    // A terminal as a program leaves it: line editing and echo on.
    const CFileDescriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master.IsOpen());
    // grantpt and unlockpt must follow posix_openpt before the slave side, named by ptsname, can
    // be opened.
    ASSERT_EQ(grantpt(master.Get()), 0);
    ASSERT_EQ(unlockpt(master.Get()), 0);
    termios before = {};
    ASSERT_EQ(tcgetattr(master.Get(), &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    const VirtualDevice device(ptsname(master.Get()));

    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiInOpen(&in, VirtualDevice::Index(), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, VirtualDevice::Index(), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    termios now = {};
    ASSERT_EQ(tcgetattr(master.Get(), &now), 0);
    // Once opened as a device, the terminal is raw: no line editing, no echo and no output
    // processing, so bytes pass through unchanged.
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(now.c_oflag & OPOST);

    // The output still sends SysEx through the terminal: it stays raw.
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    ASSERT_EQ(tcgetattr(master.Get(), &now), 0);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(now.c_oflag & OPOST);

    ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(tcgetattr(master.Get(), &now), 0);
    // Closing the last handle puts back the settings that were read before the first open.
    EXPECT_TRUE(SameSettings(before, now));
}
