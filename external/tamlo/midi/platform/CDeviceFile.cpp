#include "tamlo/midi/platform/CDeviceFile.h"

#include "tamlo/midi/platform/CDeviceList.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace Tamlo::MIDI::Platform
{
namespace
{
// Character device numbers of Linux.
constexpr unsigned kFirstPseudoTerminalMajor = 136; // Unix98 slaves use 136 to 143
constexpr unsigned kLastPseudoTerminalMajor = 143;
constexpr unsigned kSoundMajor = 116;

MMRESULT ResultOfErrno(int error)
{
    switch (error)
    {
    case EBUSY:
        return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return MIDIERR_NODEVICE;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_ERROR;
    }
}

bool IsPseudoTerminal(const struct stat& info)
{
    return S_ISCHR(info.st_mode) && major(info.st_rdev) >= kFirstPseudoTerminalMajor &&
           major(info.st_rdev) <= kLastPseudoTerminalMajor;
}

// A sound device is a raw MIDI port when its file (through any link) has a
// port's name; the same major number also serves the mixer, PCM and timers.
bool IsRawMidiPort(const std::string& path, const struct stat& info)
{
    if (!S_ISCHR(info.st_mode) || major(info.st_rdev) != kSoundMajor)
        return false;
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real)
        return false;
    const std::string name(real.get());
    unsigned card = 0;
    unsigned device = 0;
    return ParseRawMidiName(name.substr(name.rfind('/') + 1), card, device);
}

// The settings a pseudo-terminal had before the layer opened it, kept until
// the layer's last file on it closes: the input and the output of one
// virtual device are two files on the same terminal.
struct SharedTerminal
{
    int users = 0;
    termios saved = {};
};

std::mutex& TerminalsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<dev_t, SharedTerminal>& Terminals()
{
    static std::map<dev_t, SharedTerminal> terminals;
    return terminals;
}
} // namespace

CDeviceFile::CDeviceFile(CDeviceFile&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_terminal(std::exchange(other.m_terminal, false)),
      m_terminalId(other.m_terminalId)
{
}

CDeviceFile& CDeviceFile::operator=(CDeviceFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = std::move(other.m_fd);
        m_terminal = std::exchange(other.m_terminal, false);
        m_terminalId = other.m_terminalId;
    }
    return *this;
}

MMRESULT CDeviceFile::Open(const std::string& path, int access, bool forInput)
{
    Close();
    struct stat named = {};
    if (stat(path.c_str(), &named) != 0)
        return ResultOfErrno(errno);
    const bool terminal = IsPseudoTerminal(named);
    if (!terminal && !S_ISFIFO(named.st_mode) && !IsRawMidiPort(path, named))
        return MIDIERR_NODEVICE;

    FS::CFileDescriptor fd(open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen())
        return ResultOfErrno(errno);
    // The file opened must be the one checked, not one put in its place since.
    struct stat opened = {};
    if (fstat(fd.Get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || opened.st_rdev != named.st_rdev ||
        (terminal && !isatty(fd.Get())))
        return MIDIERR_NODEVICE;

    if (terminal)
    {
        std::lock_guard<std::mutex> lock(TerminalsLock());
        SharedTerminal& shared = Terminals()[opened.st_rdev];
        termios settings = {};
        if (tcgetattr(fd.Get(), &settings) != 0)
        {
            if (shared.users == 0)
                Terminals().erase(opened.st_rdev);
            return MIDIERR_NODEVICE;
        }
        if (shared.users++ == 0)
            shared.saved = settings;
        cfmakeraw(&settings);
        tcsetattr(fd.Get(), TCSANOW, &settings);
        // Bytes that came while nobody had the device open are not for us.
        if (forInput)
            tcflush(fd.Get(), TCIFLUSH);
        m_terminal = true;
        m_terminalId = opened.st_rdev;
    }
    m_fd = std::move(fd);
    return MMSYSERR_NOERROR;
}

void CDeviceFile::Close()
{
    if (m_terminal)
    {
        std::lock_guard<std::mutex> lock(TerminalsLock());
        const auto found = Terminals().find(m_terminalId);
        if (found != Terminals().end() && --found->second.users == 0)
        {
            // Now, not after draining: nobody may be reading the far end.
            tcsetattr(m_fd.Get(), TCSANOW, &found->second.saved);
            Terminals().erase(found);
        }
        m_terminal = false;
    }
    (void)m_fd.Close(); // the device is gone either way
}
} // namespace Tamlo::MIDI::Platform
