/*
 * Tests CDeviceList, which scans a device folder for MIDI port files and names each port from its
 * information file under a proc folder. It then appends virtual devices from a name=path list. The
 * file also tests the UTF-8 decoding of names and the WinMM capability query. DeviceFolders builds
 * private dev and proc folders under the temporary directory, so each scan sees only the files its
 * test creates.
 */
#include "tamlo/midi/platform/CDeviceList.h"
#include "tamlo/midi/platform/WinMM.h"

#include "virtual_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

using Tamlo::MIDI::Platform::CDeviceList;
using Tamlo::MIDI::Platform::DecodeUtf8;
using Tamlo::MIDI::Platform::DeviceEntry;

namespace
{
namespace fs = std::filesystem;

class DeviceFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep each test's folders apart.
        m_root = fs::temp_directory_path() /
                 ("pellor-midi-list-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_root / "dev");
        fs::create_directories(m_root / "proc");
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Port(const std::string& file) { std::ofstream(m_root / "dev" / file).put('\0'); }
    void Info(int card, int device, const std::string& text)
    {
        fs::create_directories(m_root / "proc" / ("card" + std::to_string(card)));
        // Writes cardN/midiM, the information file that names port midiCNDM.
        std::ofstream(m_root / "proc" / ("card" + std::to_string(card)) /
                      ("midi" + std::to_string(device)))
            << text;
    }
    CDeviceList Scan(const char* virtualDevices)
    {
        return CDeviceList::Scan((m_root / "dev").string(), (m_root / "proc").string(),
                                 virtualDevices);
    }

    fs::path m_root;
};

std::vector<std::wstring> Names(const std::vector<DeviceEntry>& entries)
{
    std::vector<std::wstring> names;
    for (const DeviceEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}
} // namespace

TEST_F(DeviceFolders, PortsInCardOrderThenVirtualDevicesInListedOrder)
{
    // Card numbers compare as numbers, so card 2 comes before card 10, which a text sort would
    // reverse.
    Port("midiC10D1");
    Port("midiC2D0");
    Port("midiC0D0");
    // A port name must be midiC, a card number, D, a device number and nothing more.
    Port("midiC1D");   // not a port
    Port("pcmC0D0p");  // not MIDI
    Port("midiC0D0x"); // not a port
    Info(0, 0, "UM-ONE MIDI 1\n\nOutput 0\n  Tx bytes     : 0\nInput 0\n  Rx bytes     : 0\n");
    // This card's information lists only an input section, so the port appears only among the
    // inputs.
    Info(2, 0, "Keys\n\nInput 0\n  Rx bytes     : 0\n");
    // card 10 has no information: a nameless port both ways

    const CDeviceList list = Scan("Sim A=/dev/pts/7;broken;=/dev/null;No path=;Sim B=/tmp/f=ifo");

    // An entry without '=', with an empty name or with an empty path is dropped. The path is split
    // at the first '=' only, so /tmp/f=ifo survives whole.
    EXPECT_EQ(Names(list.Inputs()),
              (std::vector<std::wstring>{L"UM-ONE MIDI 1", L"Keys", L"", L"Sim A", L"Sim B"}));
    EXPECT_EQ(Names(list.Outputs()),
              (std::vector<std::wstring>{L"UM-ONE MIDI 1", L"", L"Sim A", L"Sim B"}));
    // The inputs run UM-ONE, Keys, the nameless card 10 port, then Sim A and Sim B, which gives
    // the indices checked here.
    EXPECT_EQ(list.Inputs()[0].path, (m_root / "dev" / "midiC0D0").string());
    EXPECT_EQ(list.Inputs()[2].path, (m_root / "dev" / "midiC10D1").string());
    EXPECT_EQ(list.Inputs()[4].path, "/tmp/f=ifo");
    EXPECT_TRUE(list.Inputs()[3].isVirtual);
    EXPECT_FALSE(list.Inputs()[0].isVirtual);
}

TEST_F(DeviceFolders, NothingListedWithoutPortsOrVirtualDevices)
{
    const CDeviceList list = Scan(nullptr);
    EXPECT_TRUE(list.Inputs().empty());
    EXPECT_TRUE(list.Outputs().empty());
}

// The program's own list comes from the environment; a test's list stands in
// its place only while it is set. The variable is set in a process of the
// test's own, before any thread runs.
TEST(DeviceListScan, ReadsPellorMidiDevicesWhenNoListStandsInItsPlace)
{
    // The threadsafe style re-executes the test binary for the child, instead of forking a process
    // that may already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto lastInput = []
    {
        const CDeviceList list = CDeviceList::Scan();
        // An empty list gives "-", so a missing device still shows in the message. The wide name
        // is narrowed through fs::path.
        return list.Inputs().empty() ? std::string("-")
                                     : fs::path(list.Inputs().back().name).string();
    };
    // The child's stderr must show three last names in order: the environment's, the test's while
    // its list lives, then the environment's again.
    EXPECT_EXIT(
        {
            setenv("PELLOR_MIDI_DEVICES", "From the environment=/dev/null", 1);
            const std::string before = lastInput();
            std::string during;
            {
                const TestSupport::VirtualDevices devices("From the test=/dev/null");
                during = lastInput();
            }
            std::cerr << before << ", " << during << ", " << lastInput();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "From the environment, From the test, From the environment");
}

TEST(DecodeUtf8, KeepsValidTextAndMarksEachBadByte)
{
    EXPECT_EQ(DecodeUtf8("Pellor \xC3\xBC \xE2\x82\xAC \xF0\x9F\x8E\xB5"),
              L"Pellor \u00FC \u20AC \U0001F3B5");
    // The literal is split because a hex escape takes every hex digit that follows it, so \xFFb
    // would be read as one escape.
    EXPECT_EQ(DecodeUtf8("a\xFF"
                         "b"),
              L"a\uFFFDb");
    EXPECT_EQ(DecodeUtf8("\xC3"), L"\uFFFD");                     // cut short
    // An overlong or surrogate sequence gives one replacement per byte, not one for the whole
    // sequence.
    EXPECT_EQ(DecodeUtf8("\xC0\x80"), L"\uFFFD\uFFFD");           // overlong
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD"); // surrogate
}

TEST(DeviceCaps, NamesCutToThirtyOneCharactersAndUnknownIndicesRefused)
{
    const TestSupport::VirtualDevices devices(
        "A very long name of a virtual MIDI device=/dev/null;Same=/dev/null;Same=/dev/zero");

    const UINT inputs = midiInGetNumDevs();
    const UINT outputs = midiOutGetNumDevs();
    ASSERT_GE(inputs, 3u);
    ASSERT_GE(outputs, 3u);
    MIDIINCAPSW in = {};
    ASSERT_EQ(midiInGetDevCapsW(inputs - 3, &in, sizeof in), MMSYSERR_NOERROR);
    // szPname holds 32 wide characters including the terminator, so 31 characters remain.
    EXPECT_EQ(std::wstring(in.szPname), L"A very long name of a virtual M");
    MIDIOUTCAPSW out = {};
    ASSERT_EQ(midiOutGetDevCapsW(outputs - 1, &out, sizeof out), MMSYSERR_NOERROR);
    // The last output is the second Same, the one at /dev/zero; twins keep their own entries.
    EXPECT_EQ(std::wstring(out.szPname), L"Same");
    // An index equal to the count is one past the end of the list.
    EXPECT_EQ(midiInGetDevCapsW(inputs, &in, sizeof in), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCapsW(outputs, &out, sizeof out), MMSYSERR_BADDEVICEID);
}
