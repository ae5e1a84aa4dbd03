/*
 * Checks how the MIDI port handles frames. A frame holds F0, manufacturer 7D, an unexamined byte,
 * the device id, the slot index, the version and the message id, then the payload, the checksum
 * and F7. Receiving checks the manufacturer, the device, the checksum and then the slot, in that
 * order. It records the header and hands the stream, placed after the seven header bytes, to the
 * protocol in that slot. A cut-short receive skips only the checksum. A probe protocol records
 * what reaches it, and the tests also cover writing, attaching by id and transmitting.
 */
#include "kivra/port/CPortMIDIBase.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CProtocolBase.h"
#include "kivra/port/CProtocolDummy.h"

#include "../KivraTest.h"

#include <gtest/gtest.h>

using namespace Kivra::Port;
using Kivra::CBitStreamI;
using Kivra::CBitStreamO;
using KivraTest::Bytes;
using KivraTest::CTestPort;
using KivraTest::Framed;
using KivraTest::Hex;
using KivraTest::Receive;
using KivraTest::ToHex;

namespace
{

// A protocol of any id that records what reaches its Parse.
class CProbe : public CProtocolBase
{
public:
    // The id is supplied from outside, so any slot can be tried, including ids beyond the slots.
    CProbe(CPortBase* port, int id, uint32_t version = 0) : CProtocolBase(port, version), m_id(id)
    {
    }
    void Parse(CBitStreamI& stream, const CMsgHeader& header) override
    {
        // Parse reads nothing, so the recorded position shows where the port left the stream.
        ++parsed;
        lastHeader = header;
        positionAtParse = stream.GetPos();
    }
    int GetId() const override { return m_id; }

    int parsed = 0;
    CMsgHeader lastHeader;
    uint32_t positionAtParse = 0;

private:
    int m_id;
};

// Compares all six header fields, so any difference fails, including one in the cut-short flag.
bool operator==(const CMsgHeader& a, const CMsgHeader& b)
{
    return a.protocolIndex == b.protocolIndex && a.protocolVersion == b.protocolVersion &&
           a.messageId == b.messageId && a.sevenBit == b.sevenBit &&
           a.payloadLength == b.payloadLength && a.cutShort == b.cutShort;
}

} // namespace

TEST(CPortMIDIBase, ReceiveChecksTheFrame)
{
    // The third case's checksum 16, instead of 3D, shows that bytes 0 and 2 still feed the
    // checksum although they are not compared. BD shows the checksum byte is compared in full. 1B
    // with checksum 06 is a valid frame for another device. Index 0x10 with its right checksum 5E
    // lies past the slots, and with 5F it shows the checksum is checked before the index.
    const struct
    {
        const char* frame;
        int result;
    } cases[] = {
        {"F0 7D 7F 1A 07 00 02 3D F7", PortOK},
        {"F0 7D 7F 7F 07 00 00 5F F7", PortOK}, // to all devices
        {"00 7D 00 1A 07 00 02 16 00", PortOK}, // bytes 0, 2 and the last are not examined
        {"F0 7C 7F 1A 07 00 02 3D F7", PortErrorManufacturer},
        {"F0 7D 7F 1B 07 00 02 06 F7", PortErrorDevice},
        {"F0 7D 7F 1A 07 00 02 3E F7", PortErrorChecksum},
        {"F0 7D 7F 1A 07 00 02 BD F7", PortErrorChecksum}, // right value plus 0x80
        {"F0 7D 7F 1A 10 00 02 5E F7", PortErrorProtocolIndex},
        {"F0 7D 7F 1A 10 00 02 5F F7", PortErrorChecksum}, // checksum before the index
    };
    for (const auto& c : cases)
    {
        CTestPort port(0x1A);
        CProbe probe(&port, 7);
        port.Attach(&probe);
        EXPECT_EQ(Receive(port, Hex(c.frame)), c.result) << c.frame;
        EXPECT_EQ(probe.parsed, c.result == PortOK ? 1 : 0) << c.frame;
        if (c.result != PortOK)
        {
            // A fresh port that refuses a frame keeps its header at the default.
            EXPECT_TRUE(port.LastHeader() == CMsgHeader{}) << c.frame;
        }
    }
}

TEST(CPortMIDIBase, AcceptedFrameSetsHeaderAndReachesItsSlotAfterTheHeader)
{
    CTestPort port(0x1A);
    CProbe probe(&port, 7);
    port.Attach(&probe);
    EXPECT_TRUE(port.LastHeader() == CMsgHeader{});

    ASSERT_EQ(Receive(port, Hex("F0 7D 7F 1A 07 00 02 3D F7")), PortOK);
    // The fields are slot 7, version 0, message 2, seven-bit, and no payload, with cutShort left
    // false.
    const CMsgHeader expected{7, 0, 2, true, 0};
    EXPECT_TRUE(port.LastHeader() == expected);
    EXPECT_TRUE(probe.lastHeader == expected);
    // Parse starts after the seven header bytes, at bit 56.
    EXPECT_EQ(probe.positionAtParse, 7u * 8);

    // A rejected frame keeps the header of the last accepted one.
    EXPECT_EQ(Receive(port, Hex("F0 7D 7F 1A 07 00 02 3E F7")), PortErrorChecksum);
    EXPECT_TRUE(port.LastHeader() == expected);
}

TEST(CPortMIDIBase, PayloadLengthIsFrameLengthLessNine)
{
    CTestPort port(0x1A);
    // Framed adds the checksum and F7 to the 14 given bytes, making 16. Taking away the nine
    // header and trailer bytes leaves 7 payload bytes.
    EXPECT_EQ(Receive(port, Framed("F0 7D 7F 1A 05 00 02 01 02 03 04 05 06 07")),
              PortOK); // slot 5 is empty: nothing is called
    EXPECT_EQ(port.LastHeader().payloadLength, 7u);
    EXPECT_EQ(port.LastHeader().protocolIndex, 5u);
}

TEST(CPortMIDIBase, MessageShorterThanAFrameIsRefusedUnread)
{
    const Bytes frame = Hex("F0 7D 7F 1A 07 00 02 3D F7");
    // Lengths 0 to 8 are all shorter than the smallest nine-byte frame, and none may be parsed or
    // recorded.
    for (size_t length = 0; length < frame.size(); ++length)
    {
        CTestPort port(0x1A);
        CProbe probe(&port, 7);
        port.Attach(&probe);
        const Bytes cut(frame.begin(), frame.begin() + static_cast<long>(length));
        EXPECT_NE(Receive(port, cut), PortOK) << length;
        EXPECT_EQ(probe.parsed, 0) << length;
        EXPECT_TRUE(port.LastHeader() == CMsgHeader{}) << length;
    }
}

// The beginning of a message whose end did not arrive has no checksum to
// compare: the bytes in its place are payload. Its header is checked as a
// frame's, and its payload runs to the end of what arrived.
TEST(CPortMIDIBase, MessageCutShortIsCheckedButForItsChecksum)
{
    // The payload is whatever follows the seven header bytes: two bytes for 3E F7, three for 11 22
    // 33, none for a bare header. Six bytes are short of a header and fail as a manufacturer
    // error.
    const struct
    {
        const char* bytes;
        int result;
        uint32_t payload = 0;
    } cases[] = {
        {"F0 7D 7F 1A 07 00 02 3E F7", PortOK, 2}, // a wrong checksum, an end byte: payload
        {"F0 7D 7F 1A 07 00 02 11 22 33", PortOK, 3},
        {"F0 7D 7F 1A 07 00 02", PortOK},
        {"F0 7D 7F 7F 07 00 02 11", PortOK, 1},
        {"F0 7D 7F 1A 07 00", PortErrorManufacturer}, // no whole header
        {"F0 7C 7F 1A 07 00 02 11", PortErrorManufacturer},
        {"F0 7D 7F 1B 07 00 02 11", PortErrorDevice},
        {"F0 7D 7F 1A 10 00 02 11", PortErrorProtocolIndex},
    };
    for (const auto& c : cases)
    {
        CTestPort port(0x1A);
        CProbe probe(&port, 7);
        port.Attach(&probe);
        EXPECT_EQ(Receive(port, Hex(c.bytes), true), c.result) << c.bytes;
        EXPECT_EQ(probe.parsed, c.result == PortOK ? 1 : 0) << c.bytes;
        const CMsgHeader expected =
            c.result == PortOK ? CMsgHeader{7, 0, 2, true, c.payload, true} : CMsgHeader{};
        EXPECT_TRUE(port.LastHeader() == expected) << c.bytes;
        if (c.result == PortOK)
        {
            EXPECT_TRUE(probe.lastHeader == expected) << c.bytes;
            EXPECT_EQ(probe.positionAtParse, 7u * 8) << c.bytes;
        }
    }
}

TEST(CPortMIDIBase, DeviceIdAll)
{
    CTestPort all(0x7F);
    // A port whose own id is 7F accepts a frame addressed to 1B.
    EXPECT_EQ(Receive(all, Hex("F0 7D 7F 1B 07 00 02 06 F7")), PortOK);

    CProbe probe(&all, 7);
    Bytes buffer(16, 0xFF);
    CBitStreamO out(buffer.data(), 128);
    // A null flag pointer is accepted, and the 7F port writes 7F as the device byte.
    all.WriteHeader(&probe, out, 2, nullptr);
    buffer.resize(out.GetPos() / 8);
    EXPECT_EQ(ToHex(buffer), "F0 7D 7F 7F 07 00 02");
}

TEST(CPortMIDIBase, WriteHeaderAndTrailer)
{
    CTestPort port(0x1A);
    CProbe probe(&port, 7, 0x100); // only the low bytes of version and id travel
    for (bool withFlag : {false, true})
    {
        Bytes buffer(16, 0xFF);
        CBitStreamO out(buffer.data(), 128);
        bool seven = false;
        // Version 0x100 and message id 0x102 go out as 00 and 02. The trailer's checksum 3D
        // matches the frame Receive accepts in the first test.
        port.WriteHeader(&probe, out, 0x102, withFlag ? &seven : nullptr);
        port.WriteTrailer(&probe, out);
        buffer.resize(out.GetPos() / 8);
        EXPECT_EQ(ToHex(buffer), "F0 7D 7F 1A 07 00 02 3D F7");
        // When a flag pointer is passed, the flag comes back true, like the sevenBit field of
        // received headers.
        EXPECT_EQ(seven, withFlag);
    }
    // Seven header bytes and two trailer bytes make the nine that the payload length subtracts.
    EXPECT_EQ(port.GetHeaderSize(), 7);
    EXPECT_EQ(port.GetTrailerSize(), 2);
}

TEST(CPortMIDIBase, AttachDetachAndIsAttached)
{
    CTestPort port(0x1A);
    CProbe first(&port, 7);
    CProbe second(&port, 7);
    CProtocolBase* dummy = &CProtocolDummy::Instance();
    // Empty slots hold the shared placeholder protocol.
    EXPECT_TRUE(port.IsAttached(dummy));

    port.Attach(&first);
    port.Attach(&second); // replaces the first
    EXPECT_FALSE(port.IsAttached(&first));
    EXPECT_TRUE(port.IsAttached(&second));

    port.Detach(&first); // empties slot 7, whoever holds it
    EXPECT_FALSE(port.IsAttached(&second));
    // A frame for the emptied slot is still accepted, and no probe parses it.
    EXPECT_EQ(Receive(port, Hex("F0 7D 7F 1A 07 00 02 3D F7")), PortOK);
    EXPECT_EQ(first.parsed + second.parsed, 0);

    // Every slot filled: the placeholder is no longer in any.
    std::vector<std::unique_ptr<CProbe>> all;
    // Once a probe fills each of the SlotCount slots, no slot is left for the placeholder.
    for (int id = 0; id < CPortBase::SlotCount; ++id)
    {
        all.push_back(std::make_unique<CProbe>(&port, id));
        port.Attach(all.back().get());
    }
    EXPECT_FALSE(port.IsAttached(dummy));
}

TEST(CPortMIDIBase, AttachAndDetachIgnoreIdsOutsideTheSlots)
{
    CTestPort port(0x1A);
    CProbe inSlot(&port, 15);
    port.Attach(&inSlot);
    // Ids below zero, 16 and the largest int are never attached, and detaching them never empties
    // slot 15.
    for (int id : {-1, 16, 0x7FFFFFFF})
    {
        CProbe outside(&port, id);
        port.Attach(&outside);
        EXPECT_FALSE(port.IsAttached(&outside)) << id;
        port.Detach(&outside);
        EXPECT_TRUE(port.IsAttached(&inSlot)) << id;
    }
    // Null pointers are ignored by both Attach and Detach.
    port.Attach(nullptr);
    port.Detach(nullptr);
    EXPECT_TRUE(port.IsAttached(&inSlot));
}

TEST(CProtocolBase, TransmitSendsThroughItsPortWithItselfAsContext)
{
    CTestPort port(0x1A);
    CProbe probe(&port, 7);
    Bytes buffer = Hex("F0 7D 7F 1A 07 00 02 3D F7 FF");
    CBitStreamO out(buffer.data(), 80);
    // Position 72 marks nine bytes, so the trailing FF is not sent.
    out.SetPos(72);
    // Transmit returns what the port's Send returned, which is 1 for this port, and passes the
    // protocol itself as the context.
    EXPECT_EQ(probe.Transmit(out), 1);
    EXPECT_EQ(ToHex(port.sent), "F0 7D 7F 1A 07 00 02 3D F7");
    EXPECT_EQ(port.sentBy, &probe);

    CProbe portless(nullptr, 7);
    // Without a port, Transmit returns -1.
    EXPECT_EQ(portless.Transmit(out), -1);
}
