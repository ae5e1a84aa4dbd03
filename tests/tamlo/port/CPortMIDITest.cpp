#include "tamlo/port/CPortMIDI.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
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
    }
    void OnSent(int sendId) override { sent.push_back(sendId); }
    int GetId() const override { return m_id; }

    std::vector<uint32_t> parsed;
    std::vector<uint32_t> positions;
    std::vector<int> sent;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> received;

private:
    int m_id;
};

bool Deliver(CPortMIDI& port, const Bytes& bytes)
{
    CEventSysEx event(-1, true, bytes.data(), int(bytes.size()));
    return port.ProcessEvent(event);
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
