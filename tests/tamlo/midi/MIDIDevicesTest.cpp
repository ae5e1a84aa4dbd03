/*
 * Tests the callback dispatchers and the device lookup and open helpers against a recording sink.
 * MidiInProc and MidiOutProc take the sink from the instance value, unpack each known message into
 * the matching sink call and drop the rest. Recorder writes each call as a line of text, so a
 * whole sequence of calls can be compared at once. The device tests list virtual devices while a
 * VirtualDevices or CPseudoTerminal object lives, and XMMBase turns a result code into text.
 */
#include "tamlo/midi/MIDIDevices.h"
#include "tamlo/midi/CMIDIIn.h"
#include "tamlo/midi/CMIDIOut.h"
#include "tamlo/midi/IMIDIIn.h"
#include "tamlo/midi/IMIDIOut.h"
#include "tamlo/midi/MidiProc.h"
#include "tamlo/midi/XMMBase.h"

#include "CPseudoTerminal.h"
#include "virtual_devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tamlo::MIDI;
using TestSupport::VirtualDevices;

namespace
{
// Serves as both the input and the output sink; each override appends one line naming the call and
// the arguments the tests check.
struct Recorder : IMIDIIn, IMIDIOut
{
    std::vector<std::string> calls;
    void Record(const std::string& call) { calls.push_back(call); }

    void OnOpen() override { Record("open"); }
    void OnClose() override { Record("close"); }
    void OnData(unsigned char s, unsigned char d1, unsigned char d2, DWORD t) override
    {
        Record("data " + std::to_string(s) + " " + std::to_string(d1) + " " + std::to_string(d2) +
               " " + std::to_string(t));
    }
    void OnMoreData(unsigned char s, unsigned char, unsigned char, DWORD) override
    {
        Record("moredata " + std::to_string(s));
    }
    void OnError(unsigned char s, unsigned char, unsigned char, DWORD) override
    {
        Record("error " + std::to_string(s));
    }
    void OnLongData(MIDIHDR* h, DWORD t) override
    {
        Record("longdata " + std::to_string(h->dwBufferLength) + " " + std::to_string(t));
    }
    void OnLongError(MIDIHDR* h, DWORD) override
    {
        Record("longerror " + std::to_string(h->dwBufferLength));
    }
    void OnDone(MIDIHDR* h) override { Record("done " + std::to_string(h->dwBufferLength)); }
    void OnPositionCB(DWORD_PTR a, DWORD_PTR b) override
    {
        Record("position " + std::to_string(a) + " " + std::to_string(b));
    }
};

// The instance value must be the address of the interface the proc reads it as. The overloads make
// the caller pick that base, since the IMIDIIn and IMIDIOut parts of Recorder lie at different
// addresses.
DWORD_PTR AsInstance(IMIDIIn* sink)
{
    return reinterpret_cast<DWORD_PTR>(sink);
}
DWORD_PTR AsInstance(IMIDIOut* sink)
{
    return reinterpret_cast<DWORD_PTR>(sink);
}
} // namespace

TEST(MidiInProc, UnpacksEachMessageAndIgnoresOthers)
{
    Recorder sink;
    MIDIHDR header = {};
    header.dwBufferLength = 77;
    const DWORD_PTR instance = AsInstance(static_cast<IMIDIIn*>(&sink));
    const DWORD_PTR headerParam = reinterpret_cast<DWORD_PTR>(&header);
    MidiInProc(nullptr, MIM_OPEN, instance, 0, 0);
    // The short message packs status, first and second data bytes from the low byte up. 0xFF403C90
    // gives 0x90 = 144, 0x3C = 60 and 0x40 = 64, the top byte is not passed on, and param2 1234
    // arrives as the time.
    MidiInProc(nullptr, MIM_DATA, instance, 0xFF403C90, 1234);
    MidiInProc(nullptr, MIM_MOREDATA, instance, 0x80, 0);
    MidiInProc(nullptr, MIM_ERROR, instance, 0xF5, 0);
    MidiInProc(nullptr, MIM_LONGDATA, instance, headerParam, 99);
    MidiInProc(nullptr, MIM_LONGERROR, instance, headerParam, 0);
    // These message values match none that the proc handles, so they add no line.
    for (UINT ignored : {0x3C7u, 0x3CBu, 0x3C0u, 0x3CDu})
        MidiInProc(nullptr, ignored, instance, headerParam, 0);
    MidiInProc(nullptr, MIM_CLOSE, instance, 0, 0);

    EXPECT_EQ(sink.calls,
              (std::vector<std::string>{"open", "data 144 60 64 1234", "moredata 128", "error 245",
                                        "longdata 77 99", "longerror 77", "close"}));
}

TEST(MidiOutProc, UnpacksEachMessageAndIgnoresOthers)
{
    Recorder sink;
    MIDIHDR header = {};
    header.dwBufferLength = 11;
    const DWORD_PTR instance = AsInstance(static_cast<IMIDIOut*>(&sink));
    MidiOutProc(nullptr, MOM_OPEN, instance, 0, 0);
    MidiOutProc(nullptr, MOM_DONE, instance, reinterpret_cast<DWORD_PTR>(&header), 0);
    MidiOutProc(nullptr, MOM_POSITIONCB, instance, 5, 6);
    // An input message sent to the output proc is dropped.
    MidiOutProc(nullptr, MIM_DATA, instance, 0, 0);
    MidiOutProc(nullptr, MOM_CLOSE, instance, 0, 0);

    EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "done 11", "position 5 6", "close"}));
}

TEST(FindDevice, ExactNameOnlyAndTheLowerIndexOfTwins)
{
    // Virtual devices come after any hardware port: count from the end.
    VirtualDevices devices("Pellor=/dev/null;Twin=/dev/null;Twin=/dev/zero");
    const int count = GetInputDeviceCount();
    ASSERT_GE(count, 3);
    EXPECT_EQ(FindInputDevice("Pellor"), count - 3);
    // Of the twins, the first listed, at count - 2, is found rather than the last.
    EXPECT_EQ(FindOutputDevice("Twin"), GetOutputDeviceCount() - 2);
    // Matching is exact, so a different case, a trailing space and the empty name all fail.
    EXPECT_EQ(FindInputDevice("pellor"), -1);
    EXPECT_EQ(FindInputDevice("Pellor "), -1);
    EXPECT_EQ(FindInputDevice(""), -1);
    EXPECT_EQ(GetInputDeviceName(count - 1), "Twin");
    EXPECT_EQ(GetInputDeviceName(count), ""); // a failed query yields no name
}

TEST(OpenDevice, MissingNameOrFailedOpenGivesNull)
{
    VirtualDevices devices("Plain=/etc/passwd");
    Recorder sink;
    EXPECT_EQ(OpenInputDevice("Nowhere", &sink), nullptr);
    // Plain is a regular file, which the layer refuses to open as a device, so no object is made.
    EXPECT_EQ(OpenOutputDevice("Plain", &sink), nullptr);
    // An input needs a sink, while the output in the next test opens with none.
    EXPECT_EQ(OpenInputDevice("Plain", nullptr), nullptr);
    // None of the failed opens called the sink.
    EXPECT_TRUE(sink.calls.empty());
}

TEST(OpenDevice, OpenAndCloseReachTheSinkAroundTheObjectsLife)
{
    CPseudoTerminal pty("Sim");
    Recorder sink;
    std::unique_ptr<CMIDIIn> in(OpenInputDevice("Sim", &sink));
    ASSERT_NE(in, nullptr);
    // OnOpen has already arrived by the time OpenInputDevice returns, and destroying the object
    // brings OnClose.
    EXPECT_EQ(sink.calls, std::vector<std::string>{"open"});
    in.reset();
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "close"}));

    std::unique_ptr<CMIDIOut> out(OpenOutputDevice("Sim", nullptr));
    EXPECT_NE(out, nullptr);
}

TEST(XMMBase, ErrorTextOfTheDriverOrUnknown)
{
    wxString text;
    // A known code yields its own message, and a code XMMBase does not know yields the fixed
    // Unknown error.
    XMMBase<CMIDIIn>(MMSYSERR_ALLOCATED).GetErrorText(text);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Unknown error");
    // GetErrorText overwrites text, so the earlier message does not linger.
    XMMBase<CMIDIOut>(4711).GetErrorText(text);
    EXPECT_EQ(text, "Unknown error");
}
