#include "tamlo/port/CPortMIDI.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/crc/CCRC16.h"
#include "kivra/port/CProtocolBase.h"
#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/MIDIEvents.h"

#include "CPseudoTerminal.h"
#include "event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using Kivra::Port::CMsgHeader;
using Tamlo::MIDI::CEventMsg;
using Tamlo::MIDI::CEventSysEx;
using Tamlo::MIDI::CEventSysExDone;
using Tamlo::MIDI::CMIDISettings;
using Tamlo::MIDI::CStream;
using Tamlo::Port::CPortMIDI;

namespace
{
using Bytes = std::vector<unsigned char>;

// A protocol that records what reaches it.
class Recorder : public Kivra::Port::CProtocolBase
{
public:
    Recorder(Kivra::Port::CPortBase* port, int id) : CProtocolBase(port, 5), m_id(id) {}

    void Parse(Kivra::CBitStreamI& stream, const CMsgHeader& header) override
    {
        parsed.push_back(header.messageId);
        positions.push_back(stream.GetPos());
        received.push_back(GetPort()->GetReceiveTime());
        cutShort.push_back(header.cutShort);
    }
    void OnSent(int sendId) override { sent.push_back(sendId); }
    int GetId() const override { return m_id; }

    std::vector<uint32_t> parsed;
    std::vector<uint32_t> positions;
    std::vector<int> sent;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> received;
    std::vector<bool> cutShort;

private:
    int m_id;
};

bool Deliver(CPortMIDI& port, const Bytes& bytes)
{
    CEventSysEx event(-1, true, bytes.data(), int(bytes.size()));
    return port.ProcessEvent(event);
}

// A piece of the given length whose first bytes are the head and whose byte
// before its last is the checksum of the bytes before it, so that it passes
// for a whole frame but for its end byte.
Bytes Piece(const Bytes& head, std::size_t length, unsigned char last)
{
    Bytes piece = head;
    piece.resize(length, 0x11);
    piece[length - 1] = last;
    piece[length - 2] =
        std::uint8_t(Kivra::CRC::CCRC16(piece.data(), uint32_t(length - 2)).GetValue() >> 9);
    return piece;
}

CMIDISettings Ports(const wxString& input, const wxString& output)
{
    CMIDISettings settings;
    settings.inputName = input;
    settings.outputName = output;
    return settings;
}
} // namespace

TEST(CPortMIDI, ReceivedBufferReachesTheProtocolOfItsSlotOnlyWhenItsFrameHolds)
{
    CPortMIDI port(0x1A);
    Recorder progDump(&port, 8);
    Recorder other(&port, 7);
    port.Attach(&progDump);
    port.Attach(&other);

    const Bytes good = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x03, 0x3F, 0xF7};
    Bytes damaged = good;
    damaged[8] = 0x04; // the checksum no longer matches
    EXPECT_TRUE(Deliver(port, good));
    EXPECT_TRUE(Deliver(port, damaged));
    EXPECT_TRUE(Deliver(port, {0xF0, 0x7D, 0xF7})); // too short for a frame
    EXPECT_TRUE(Deliver(port, {}));

    EXPECT_EQ(progDump.parsed, std::vector<uint32_t>{0x07});
    EXPECT_EQ(progDump.positions, std::vector<uint32_t>{7 * 8});
    EXPECT_TRUE(other.parsed.empty());
    port.Detach(&progDump);
    port.Detach(&other);
}

// A message longer than one input buffer comes as several buffers. The first
// reaches the framing cut short, though its checksum would hold; the rest of
// the message, up to the buffer that ends it, reaches nothing, however much
// of it looks like a frame (the first byte is not examined).
TEST(CPortMIDI, MessageLongerThanAnInputBufferReachesItsProtocolCutShortAndItsRestNowhere)
{
    CPortMIDI port(0x1A);
    Recorder progDump(&port, 8);
    port.Attach(&progDump);
    const std::size_t full = CStream::kBufferSize;
    const Bytes data = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x40, 0x03};
    const Bytes ack = {0x00, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x40, 0x03};
    const Bytes query = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x03, 0x3F, 0xF7};

    const auto earlier = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    CEventSysEx first(-1, true, Piece(data, full, 0x22).data(), int(full), earlier);
    EXPECT_TRUE(port.ProcessEvent(first));
    EXPECT_TRUE(Deliver(port, Piece(ack, full, 0x33)));
    EXPECT_TRUE(Deliver(port, Piece(ack, 12, 0xF7))); // ends the long message
    EXPECT_EQ(progDump.parsed, std::vector<uint32_t>{0x08});
    EXPECT_EQ(progDump.cutShort, std::vector<bool>{true});
    EXPECT_EQ(progDump.received,
              (std::vector<std::optional<std::chrono::steady_clock::time_point>>{earlier}));

    // After it, and in the place of the rest of one that never ends, a
    // message of its own; a whole buffer that ends its message is whole.
    EXPECT_TRUE(Deliver(port, query));
    EXPECT_TRUE(Deliver(port, Piece(data, full, 0x22)));
    EXPECT_TRUE(Deliver(port, Piece(data, full, 0xF7)));
    EXPECT_TRUE(Deliver(port, Piece(data, full, 0x22)));
    port.SetStream(nullptr); // nothing of that message comes through another stream
    EXPECT_TRUE(Deliver(port, Piece(ack, 12, 0xF7)));
    // A whole buffer that does not end its message is cut short, whatever its
    // first byte.
    EXPECT_TRUE(Deliver(port, Piece(ack, full, 0x33)));
    EXPECT_TRUE(Deliver(port, Piece(ack, 12, 0xF7)));
    EXPECT_EQ(progDump.parsed, (std::vector<uint32_t>{0x08, 0x07, 0x08, 0x08, 0x08, 0x09, 0x09}));
    EXPECT_EQ(progDump.cutShort, (std::vector<bool>{true, false, true, false, true, false, true}));
    port.Detach(&progDump);
}

TEST(CPortMIDI, HandlersLearnWhenTheBufferWasReceivedNotWhenItWasDispatched)
{
    CPortMIDI port(0x1A);
    Recorder progDump(&port, 8);
    port.Attach(&progDump);
    const Bytes frame = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x03, 0x3F, 0xF7};

    const auto before = std::chrono::steady_clock::now();
    const CEventSysEx stamped(-1, true, frame.data(), int(frame.size()));
    EXPECT_LE(before, stamped.GetReceived()) << "stamped as the stream builds it";
    EXPECT_LE(stamped.GetReceived(), std::chrono::steady_clock::now());

    const auto earlier = before - std::chrono::seconds(2);
    CEventSysEx event(-1, true, frame.data(), int(frame.size()), earlier);
    std::unique_ptr<wxEvent> queued(event.Clone()); // as the event queue holds it
    EXPECT_TRUE(port.ProcessEvent(*queued));
    EXPECT_EQ(progDump.received,
              (std::vector<std::optional<std::chrono::steady_clock::time_point>>{earlier}));
    EXPECT_FALSE(port.GetReceiveTime().has_value()) << "no time outside a dispatch";
    port.Detach(&progDump);
}

TEST(CPortMIDI, CompletionReachesOnlyAProtocolStillAttached)
{
    CPortMIDI port(0x1A);
    Recorder attached(&port, 7);
    Recorder detached(&port, 8);
    port.Attach(&attached);
    port.Attach(&detached);
    port.Detach(&detached);

    CEventSysExDone toAttached(-1, 17, &attached);
    CEventSysExDone toDetached(-1, 18, &detached);
    port.ProcessEvent(toAttached);
    port.ProcessEvent(toDetached);

    EXPECT_EQ(attached.sent, std::vector<int>{17});
    EXPECT_TRUE(detached.sent.empty());
    port.Detach(&attached);
}

TEST(CPortMIDI, ShortMessagesAreNotHandled)
{
    CPortMIDI port(0x1A);
    CEventMsg event(-1, 0x90, 0x3C, 0x40);
    EXPECT_FALSE(port.ProcessEvent(event));
}

TEST(CPortMIDI, ErrorTexts)
{
    const CPortMIDI port(0x1A);
    const std::pair<int, const char*> cases[] = {
        {0, "OK"},
        {46, "MIDI Error"},
        {47, "Not a Orvane MIDI Message"},
        {48, "Unknown MIDI Message"},
        {2, "Unknown MIDI Error"},
        {4, "Unknown MIDI Error"},
        {49, "Unknown MIDI Error"},
        {-1, "Unknown MIDI Error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(port.GetErrorText(Kivra::Port::EPortError(code)), text) << code;
}

TEST(CPortMIDI, SendsWithoutAStreamOrOfUnframedBytesReturnMinusOne)
{
    CPortMIDI port(0x1A);
    Recorder protocol(&port, 7);
    std::uint8_t frame[16] = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
    Kivra::CBitStreamO out(frame, sizeof frame * 8);
    out.SetPos(9 * 8);
    EXPECT_EQ(port.SendAsync(&protocol, out), -1);
    EXPECT_EQ(port.Send(&protocol, out), -1);

    CPseudoTerminal pty("Sim");
    CStream inputOnly(Ports("Sim", ""), &port, -1);
    port.SetStream(&inputOnly);
    EXPECT_EQ(port.SendAsync(&protocol, out), -1);

    CStream stream(Ports("", "Sim"), &port, -1);
    port.SetStream(&stream);
    out.SetPos(8 * 8); // the frame without its end byte
    EXPECT_EQ(port.SendAsync(&protocol, out), -1);
    EXPECT_EQ(port.Send(&protocol, out), -1);
    EXPECT_TRUE(pty.Read(1, 200).empty());
}

TEST(CPortMIDI, AsyncSendHandsExactlyTheFrameToTheStreamAndReportsItsCompletion)
{
    CPseudoTerminal pty("Sim");
    CPortMIDI port(0x1A);
    Recorder protocol(&port, 8);
    port.Attach(&protocol);
    CStream stream(Ports("Sim", "Sim"), &port, -1);
    port.SetStream(&stream);

    std::uint8_t buffer[64] = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07,
                               0x40, 0x03, 0x3F, 0xF7, 0xAA, 0xBB};
    Kivra::CBitStreamO out(buffer, sizeof buffer * 8);
    out.SetPos(11 * 8);
    const int id = port.SendAsync(&protocol, out);
    EXPECT_GT(id, 0);
    EXPECT_EQ(pty.Read(13, 500), Bytes(buffer, buffer + 11));
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !protocol.sent.empty(); }));
    EXPECT_EQ(protocol.sent, std::vector<int>{id});

    // And what the far end sends back reaches the protocol through the stream.
    pty.Write(Bytes(buffer, buffer + 11));
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !protocol.parsed.empty(); }));
    port.Detach(&protocol);
}

TEST(CPortMIDI, DeletedThroughEitherBaseLeavesTheStreamOpen)
{
    CPseudoTerminal pty("Sim");
    auto stream = std::make_unique<CStream>(Ports("Sim", "Sim"), nullptr, -1);
    {
        auto* port = new CPortMIDI(0x1A);
        port->SetStream(stream.get());
        delete static_cast<Kivra::Port::CPortBase*>(port);
    }
    {
        auto* port = new CPortMIDI(0x1A);
        port->SetStream(stream.get());
        delete static_cast<wxEvtHandler*>(port);
    }
    EXPECT_TRUE(stream->IsOpen());
}
