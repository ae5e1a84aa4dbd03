/*
 * Runs CStream against a pseudo-terminal listed as the device "Pellor Sim" and checks what reaches
 * the target and the device. Each test builds a stream from Ports settings that name the device
 * for input, output or both. Bytes written at the master come in as input, and bytes read from the
 * master are what the stream sent. Target records each handled event, so the event loop must run
 * before records appear, except where Pending counts events still queued. The fixture's
 * pseudo-terminal and target outlive every stream made in a test body.
 */
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/CMIDIBuffer.h"
#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CSysExBuffer.h"
#include "tamlo/midi/MIDIEvents.h"

#include "CPseudoTerminal.h"
#include "event_loop.h"
#include "virtual_devices.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

using namespace Tamlo::MIDI;
using TestSupport::RunEventLoopFor;
using TestSupport::RunEventLoopUntil;

namespace
{
using Bytes = std::vector<unsigned char>;

// One EVT_MIDI_SYSEX event: its completeness flag, its bytes and the event id the stream was built
// with.
struct Received
{
    bool complete;
    Bytes bytes;
    int id;
};
// One EVT_MIDI_SYSEX_DONE event: the id the send returned, the send's context pointer and the
// stream's event id.
struct Done
{
    int sendId;
    void* context;
    int id;
};

// The stream's target: records every event it is given, on the GUI thread.
class Target : public wxEvtHandler
{
public:
    Target()
    {
        Bind(
            wxEventTypeTag<CEventSysEx>(EVT_MIDI_SYSEX),
            [this](CEventSysEx& event)
            {
                // The handler is expected to run on the main thread.
                EXPECT_TRUE(wxIsMainThread());
                int length = 0;
                const unsigned char* data = event.GetData(&length);
                received.push_back({event.IsComplete(), Bytes(data, data + length), event.GetId()});
            });
        Bind(wxEventTypeTag<CEventSysExDone>(EVT_MIDI_SYSEX_DONE),
             [this](CEventSysExDone& event)
             {
                 EXPECT_TRUE(wxIsMainThread());
                 // The event's own GetId is the send id; wxEvent::GetId is the id given to the
                 // stream.
                 done.push_back({event.GetId(), event.GetContext(), event.wxEvent::GetId()});
             });
        Bind(wxEventTypeTag<CEventMsg>(EVT_MIDI_MSG),
             [this](CEventMsg& event) {
                 shortMessages.push_back({event.GetStatus(), event.GetData1(), event.GetData2()});
             });
    }

    // The events of the type posted and not yet handled.
    std::size_t Pending(wxEventType type)
    {
        // wxEvtHandler keeps queued events in m_pendingEvents under this lock. The pointer is
        // checked before use, and a null list counts 0.
        wxCriticalSectionLocker lock(m_pendingEventsLock);
        std::size_t count = 0;
        if (m_pendingEvents)
            for (const wxObject* item : *m_pendingEvents)
                count += static_cast<const wxEvent*>(item)->GetEventType() == type;
        return count;
    }

    std::vector<Received> received;
    std::vector<Done> done;
    std::vector<Bytes> shortMessages;
};

Bytes SysEx(std::size_t length, unsigned char fill)
{
    // length must be at least 1, since the first byte becomes 0xF0 and the last 0xF7. For example,
    // SysEx(4, 0x33) gives F0 33 33 F7.
    Bytes bytes(length, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

CMIDISettings Ports(const wxString& input, const wxString& output)
{
    CMIDISettings settings;
    settings.inputName = input;
    settings.outputName = output;
    return settings;
}

int SendAsync(CStream& stream, const Bytes& bytes, void* context)
{
    // Returns the send id, or -1 where the tests expect a refusal.
    const CSysExBuffer buffer(bytes.data(), int(bytes.size()));
    return stream.SendSysExAsync(buffer, context);
}

// Reads what the device sent until it ends with the tail, or for at most
// five seconds; returns all of it.
Bytes ReadUntilEnd(CPseudoTerminal& pty, const Bytes& tail)
{
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops once out ends with tail or after five seconds. Each read waits at most 50 ms, so the
    // clock is checked often.
    while (std::chrono::steady_clock::now() < end &&
           !(out.size() >= tail.size() &&
             std::equal(tail.begin(), tail.end(), out.end() - std::ptrdiff_t(tail.size()))))
    {
        const Bytes chunk = pty.Read(1 << 16, 50);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

class StreamOnPseudoTerminal : public testing::Test
{
protected:
    CPseudoTerminal m_pty{"Pellor Sim"};
    Target m_target;
};
} // namespace

TEST_F(StreamOnPseudoTerminal, ReceivedMessagesArePostedInOrderBufferByBuffer)
{
    // 42 is the event id that every received event must carry.
    CStream stream(Ports("Pellor Sim", "Pellor Sim"), &m_target, 42);
    ASSERT_TRUE(stream.IsOpen());

    // More messages than the ring has buffers, then one longer than a buffer.
    Bytes all;
    // Twelve 4-byte messages, more than the default 8 buffers, then 3000 bytes, so 14 events are
    // expected.
    for (int i = 0; i < 12; ++i)
    {
        const Bytes message = {0xF0, 0x7D, static_cast<unsigned char>(i), 0xF7};
        all.insert(all.end(), message.begin(), message.end());
    }
    const Bytes longMessage = SysEx(3000, 0x33);
    all.insert(all.end(), longMessage.begin(), longMessage.end());
    m_pty.Write(all);

    ASSERT_TRUE(RunEventLoopUntil([&] { return m_target.received.size() >= 14; }));
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(m_target.received[i].bytes,
                  (Bytes{0xF0, 0x7D, static_cast<unsigned char>(i), 0xF7}));
        EXPECT_TRUE(m_target.received[i].complete);
        EXPECT_EQ(m_target.received[i].id, 42);
    }
    // The 3000 bytes are split at 2048, the default buffer size, into 2048 and 952 bytes, and both
    // parts are flagged complete.
    EXPECT_EQ(m_target.received[12].bytes, Bytes(longMessage.begin(), longMessage.begin() + 2048));
    EXPECT_EQ(m_target.received[13].bytes, Bytes(longMessage.begin() + 2048, longMessage.end()));
    EXPECT_TRUE(m_target.received[12].complete && m_target.received[13].complete);
}

TEST_F(StreamOnPseudoTerminal, UnfinishedMessageIsPostedIncompleteAndShortMessagesAsMsg)
{
    CStream stream(Ports("Pellor Sim", ""), &m_target, -1);
    // Status byte 0x90 ends the unfinished SysEx. Its 3 bytes come as an incomplete event, and 90
    // 3C 40 comes as a short message.
    m_pty.Write({0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40});

    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return !m_target.received.empty() && !m_target.shortMessages.empty(); }));
    EXPECT_FALSE(m_target.received[0].complete);
    EXPECT_EQ(m_target.received[0].bytes, (Bytes{0xF0, 0x01, 0x02}));
    EXPECT_EQ(m_target.shortMessages[0], (Bytes{0x90, 0x3C, 0x40}));
}

TEST_F(StreamOnPseudoTerminal, ShortMessagesWaitingForTheGuiThreadAreBounded)
{
    CStream stream(Ports("Pellor Sim", ""), &m_target, -1);
    // A clock flood, then a SysEx message that shows when the flood is read.
    Bytes flood(5003, 0xF8);
    // 5000 clock bytes, then a 3-byte SysEx at indices 5000 to 5002.
    flood[5000] = 0xF0;
    flood[5001] = 0x01;
    flood[5002] = 0xF7;
    m_pty.Write(flood);
    // Sleeping without running the event loop leaves every event queued. The loop waits up to 1000
    // × 10 ms for the SysEx to be queued, which shows the flood was read.
    for (int i = 0; i < 1000 && m_target.Pending(EVT_MIDI_SYSEX) == 0; ++i)
        wxMilliSleep(10);
    ASSERT_EQ(m_target.Pending(EVT_MIDI_SYSEX), 1u);
    // Of 5000 clocks, no more than kMaxPendingMessages may be queued as short messages.
    EXPECT_LE(m_target.Pending(EVT_MIDI_MSG), std::size_t(CStream::kMaxPendingMessages));

    // Handled events make room again.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_target.received.empty(); }));
    // Drains what is left before clearing the record, so a leftover clock cannot pass for the new
    // note.
    RunEventLoopFor(50);
    m_target.shortMessages.clear();
    m_pty.Write({0x90, 0x3C, 0x40});
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_target.shortMessages.empty(); }));
    EXPECT_EQ(m_target.shortMessages[0], (Bytes{0x90, 0x3C, 0x40}));
}

TEST_F(StreamOnPseudoTerminal, AsyncSendGoesOutWholeAndItsCompletionIsPosted)
{
    CStream stream(Ports("", "Pellor Sim"), &m_target, -1);
    ASSERT_TRUE(stream.IsOpen());
    const Bytes frame = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7};
    int context = 0;
    const int id = SendAsync(stream, frame, &context);
    EXPECT_GT(id, 0);

    // Read waits up to its 5000 ms default for the 10 bytes.
    EXPECT_EQ(m_pty.Read(frame.size()), frame);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_target.done.empty(); }));
    EXPECT_EQ(m_target.done[0].sendId, id);
    EXPECT_EQ(m_target.done[0].context, &context);
    // -1 is the event id given to this stream.
    EXPECT_EQ(m_target.done[0].id, -1);
}

TEST_F(StreamOnPseudoTerminal, SendIdsAreCountedAcrossStreamsAndRefusedSendsTakeNone)
{
    CStream first(Ports("", "Pellor Sim"), &m_target, -1);
    CStream inputOnly(Ports("Pellor Sim", ""), &m_target, -1);
    const Bytes frame = {0xF0, 0x01, 0xF7};
    const Bytes unframed = {0xF0, 0x01, 0x02};

    // a is the first id. The two refusals below, with no output port and with bytes not ending in
    // 0xF7, take no id, so the later sends get a + 1 and a + 2.
    const int a = SendAsync(first, frame, nullptr);
    EXPECT_EQ(SendAsync(inputOnly, frame, nullptr), -1);
    EXPECT_EQ(SendAsync(first, unframed, nullptr), -1);
    {
        CStream second(Ports("", "Pellor Sim"), &m_target, -1);
        EXPECT_EQ(SendAsync(second, frame, nullptr), a + 1);
        // Out before the deletion resets the output.
        EXPECT_EQ(m_pty.Read(6, 1000), (Bytes{0xF0, 0x01, 0xF7, 0xF0, 0x01, 0xF7}));
    }
    EXPECT_EQ(SendAsync(first, frame, nullptr), a + 2);
    // Nothing of the unframed bytes went out.
    EXPECT_EQ(m_pty.Read(4, 1000), (Bytes{0xF0, 0x01, 0xF7}));
}

TEST_F(StreamOnPseudoTerminal, DeletionPostsPendingSendsButNoReturnedInputBuffers)
{
    auto stream = std::make_unique<CStream>(Ports("Pellor Sim", "Pellor Sim"), &m_target, -1);
    // Nobody reads the far end: a megabyte cannot leave before the deletion.
    const int id = SendAsync(*stream, SysEx(1 << 20, 0x01), this);
    m_pty.Write({0xF0, 0x05}); // half a message in the first ring buffer
    RunEventLoopFor(100);
    // The stream is deleted with a send unfinished and half a SysEx buffered. The send's
    // completion is posted once, and the half message not at all.
    stream.reset();

    RunEventLoopFor(100);
    EXPECT_TRUE(m_target.received.empty());
    ASSERT_EQ(m_target.done.size(), 1u);
    EXPECT_EQ(m_target.done[0].sendId, id);
    EXPECT_EQ(m_target.done[0].context, this);
}

TEST_F(StreamOnPseudoTerminal, SyncSendReturnsOnceTheBytesAreOut)
{
    CStream stream(Ports("", "Pellor Sim"), &m_target, -1);
    const Bytes frame = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
    const CSysExBuffer buffer(frame.data(), int(frame.size()));
    stream.SendSysExSync(buffer);
    EXPECT_EQ(m_pty.Read(frame.size()), frame);
    RunEventLoopFor(50);
    // A sync send posts no completion event.
    EXPECT_TRUE(m_target.done.empty());
}

TEST_F(StreamOnPseudoTerminal, SyncSendToAStuckDeviceGivesUpAndTakesItsBytesBack)
{
    CStream stream(Ports("", "Pellor Sim"), &m_target, -1);
    // Nobody reads the far end: a megabyte cannot leave within the wait.
    const Bytes huge = SysEx(1 << 20, 0x02);
    {
        const CSysExBuffer buffer(huge.data(), int(huge.size()));
        const auto start = std::chrono::steady_clock::now();
        stream.SendSysExSync(buffer);
        const auto waited = std::chrono::steady_clock::now() - start;
        // It waits out its bound, and no more than that by far.
        EXPECT_GE(waited, CMIDIBuffer::kDoneWaitLimit);
        EXPECT_LT(waited, CMIDIBuffer::kDoneWaitLimit + std::chrono::seconds(5));
    } // its bytes are freed: the device must no longer write from them

    // The stream takes the next message. What left of the stuck one before
    // the reset comes first, nothing more of it, then the next one whole.
    const Bytes next = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
    const int id = SendAsync(stream, next, nullptr);
    EXPECT_GT(id, 0);
    // out must end with the whole of next. What comes before it must be a proper prefix of huge.
    const Bytes out = ReadUntilEnd(m_pty, next);
    ASSERT_GE(out.size(), next.size());
    ASSERT_EQ(Bytes(out.end() - std::ptrdiff_t(next.size()), out.end()), next);
    const std::size_t before = out.size() - next.size();
    EXPECT_LT(before, huge.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(before)),
              Bytes(huge.begin(), huge.begin() + std::ptrdiff_t(before)));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_target.done.empty(); }));
    // The last completion posted belongs to the async send.
    EXPECT_EQ(m_target.done.back().sendId, id);
}

TEST(Stream, NamesOfNoDeviceLeaveItClosed)
{
    const TestSupport::VirtualDevices none("");
    // For empty names, the placeholder names and an unknown name alike, the stream stays closed
    // and SendAsync returns -1.
    for (const auto& [input, output] : {std::pair<wxString, wxString>{"", ""},
                                        {"<no name>", "<Disabled>"},
                                        {"Missing", "Missing"}})
    {
        CStream stream(Ports(input, output), nullptr, -1);
        EXPECT_FALSE(stream.IsOpen()) << input;
        const Bytes frame = {0xF0, 0xF7};
        EXPECT_EQ(SendAsync(stream, frame, nullptr), -1);
    }
}
