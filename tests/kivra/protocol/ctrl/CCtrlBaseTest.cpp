/*
 * Drives the control protocol through a test port. Messages are written as frames, received back
 * through the port and dispatched by CCtrlBase to overrides that only record the call. The tests
 * pin worked frames byte for byte, round trips of messages with set fields, reading of the
 * protocol list and the seven-bit mask on written byte fields. They also pin which frames reach no
 * handler: other versions or ids, payloads cut short, frames whose end did not arrive, and lists
 * promising more pairs than were sent. Extra payload is accepted but not kept.
 */
#include "kivra/protocol/ctrl/CCtrlBase.h"

#include "kivra/protocol/ctrl/CCtrlMessages.h"

#include "../../KivraTest.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kivra::Protocol::Ctrl;
using KivraTest::Bytes;
using KivraTest::CTestPort;
using KivraTest::Framed;
using KivraTest::Hex;
using KivraTest::Receive;
using KivraTest::ToHex;
using KivraTest::WriteFrame;

namespace
{

// Records every handler call.
class CRecordingCtrl : public CCtrlBase, public KivraTest::CRecorder
{
public:
    // Each override passes its handler name and message to Record. The tests then read calls,
    // rewritten and Last<T>() to see which handler ran and the message as written back.
    explicit CRecordingCtrl(Kivra::Port::CPortBase* port) : CCtrlBase(port) {}

    void OnReqSetSerial(const CReqSetSerial& msg) override { Record("ReqSetSerial", msg); }
    void OnQryVersionSpec(const CQryVersionSpec& msg) override { Record("QryVersionSpec", msg); }
    void OnReqBoot(const CReqBoot& msg) override { Record("ReqBoot", msg); }
    void OnReqReboot(const CReqReboot& msg) override { Record("ReqReboot", msg); }
    void OnQryProtocol(const CQryProtocol& msg) override { Record("QryProtocol", msg); }
    void OnQryVersion(const CQryVersion& msg) override { Record("QryVersion", msg); }
    void OnAckSetSerial(const CAckSetSerial& msg) override { Record("AckSetSerial", msg); }
    void OnRpyVersionSpec(const CRpyVersionSpec& msg) override { Record("RpyVersionSpec", msg); }
    void OnRpyProtocol(const CRpyProtocol& msg) override { Record("RpyProtocol", msg); }
    void OnRpyVersion(const CRpyVersion& msg) override { Record("RpyVersion", msg); }
};

struct CtrlFixture : ::testing::Test
{
    // Attaching here and detaching in the destructor keeps ctrl on the port only for the life of
    // each test. port is declared before ctrl, so it is built first and destroyed last.
    CtrlFixture() { port.Attach(&ctrl); }
    ~CtrlFixture() override { port.Detach(&ctrl); }

    CTestPort port{0x1A};
    CRecordingCtrl ctrl{&port};
};

using CCtrlBaseTest = CtrlFixture;

} // namespace

TEST_F(CCtrlBaseTest, WorkedFramesAreWrittenOverAnyBufferAndReadBackByteForByte)
{
    CQryVersion qryVersion(&ctrl);
    CQryProtocol qryProtocol(&ctrl);
    CQryVersionSpec qrySpec(&ctrl);
    CRpyVersionSpec rpySpec(&ctrl);
    rpySpec.selector = 0;
    rpySpec.value1 = 1;
    rpySpec.value2 = 130;
    CRpyVersionSpec rpySpecDefaults(&ctrl);
    CRpyProtocol rpyProtocol(&ctrl);
    rpyProtocol.present[8] = 1;
    rpyProtocol.version[8] = 5;
    rpyProtocol.present[7] = 1;
    CRpyProtocol rpyNoProtocol(&ctrl);
    CRpyVersion rpyVersion(&ctrl);
    rpyVersion.field1 = 1;
    rpyVersion.field2 = 2;
    rpyVersion.field3 = 3;
    rpyVersion.field4 = 4;
    rpyVersion.field6 = 6;
    rpyVersion.field7 = 7;
    rpyVersion.field8 = 8;
    CReqReboot reboot(&ctrl);

    // Frames read F0 7D 7F, port 1A, protocol 07, version 00, message id, payload, then a trailer
    // byte and F7. In RpyVersionSpec, 1 goes out packed as 00 00 20 and 130 as 00 20 40; a fresh
    // reply writes selector 03 and 7F 7F 60 twice. RpyProtocol sends a pair count, then index and
    // version pairs in index order, so 7 comes before 8 even though index 8 was set first.
    KivraTest::ExpectWorkedFrames(
        port, ctrl,
        {{&qryVersion, "QryVersion", "F0 7D 7F 1A 07 00 00 2D F7"},
         {&qryProtocol, "QryProtocol", "F0 7D 7F 1A 07 00 02 3D F7"},
         {&qrySpec, "QryVersionSpec", "F0 7D 7F 1A 07 00 06 00 15 F7"},
         {&rpySpec, "RpyVersionSpec", "F0 7D 7F 1A 07 00 07 00 00 00 20 00 20 40 63 F7"},
         {&rpySpecDefaults, "RpyVersionSpec", "F0 7D 7F 1A 07 00 07 03 7F 7F 60 7F 7F 60 23 F7"},
         {&rpyProtocol, "RpyProtocol", "F0 7D 7F 1A 07 00 03 02 07 00 08 05 65 F7"},
         {&rpyNoProtocol, "RpyProtocol", "F0 7D 7F 1A 07 00 03 00 6A F7"},
         {&rpyVersion, "RpyVersion",
          "F0 7D 7F 1A 07 00 01 01 02 00 00 60 04 01 00 01 40 00 01 60 00 00 00 00 40 1D F7"},
         {&reboot, "ReqReboot", "F0 7D 7F 1A 07 00 04 00 26 F7"}});
}

TEST_F(CCtrlBaseTest, EveryMessageRoundTripsWithItsFields)
{
    CRpyVersion rpyVersion(&ctrl);
    rpyVersion.field1 = 0x11;
    rpyVersion.field2 = 0x22;
    rpyVersion.field3 = 0xBEEF;
    rpyVersion.field4 = 0x44;
    rpyVersion.field5 = 0x55;
    rpyVersion.field6 = 0x1234;
    rpyVersion.field7 = 0xFFFF;
    rpyVersion.field8 = 0xDEADBEEF;
    CReqBoot boot(&ctrl);
    boot.value = 0xCAFEF00D;
    CReqSetSerial serial(&ctrl);
    serial.serial = 0x80000001;
    CAckSetSerial ack(&ctrl);
    ack.status = 0x42;
    CQryVersionSpec qrySpec(&ctrl);
    qrySpec.selector = 0x7E;
    CRpyProtocol all(&ctrl);
    for (uint32_t i = 0; i < 16; ++i)
    {
        all.present[i] = 1;
        all.version[i] = 0x70 + i;
    }

    const struct
    {
        Kivra::Port::CMsgBase* msg;
        const char* handler;
    } cases[] = {
        {&rpyVersion, "RpyVersion"}, {&boot, "ReqBoot"},           {&serial, "ReqSetSerial"},
        {&ack, "AckSetSerial"},      {&qrySpec, "QryVersionSpec"}, {&all, "RpyProtocol"},
    };
    // A rewritten frame that matches the sent one shows every field survived reading and writing
    // back, including 0xFFFF, 0xDEADBEEF and all 16 list entries.
    for (const auto& c : cases)
    {
        const Bytes frame = WriteFrame(*c.msg);
        ctrl.calls.clear();
        EXPECT_EQ(Receive(port, frame), 0);
        EXPECT_EQ(ctrl.calls, c.handler);
        EXPECT_EQ(ToHex(ctrl.rewritten), ToHex(frame)) << c.handler;
    }
    // Last<T>() still gives the RpyProtocol from the loop's final case, so index 15 holds 0x70 +
    // 15 = 0x7F.
    const auto& version = ctrl.Last<CRpyProtocol>();
    EXPECT_EQ(version.GetVersion(15), 0x7Fu);

    Receive(port, WriteFrame(boot));
    EXPECT_EQ(ctrl.Last<CReqBoot>().value, 0xCAFEF00Du);
    Receive(port, WriteFrame(rpyVersion));
    EXPECT_EQ(ctrl.Last<CRpyVersion>().field8, 0xDEADBEEFu);
    EXPECT_EQ(ctrl.Last<CRpyVersion>().field3, 0xBEEF);
}

TEST_F(CCtrlBaseTest, VersionSpecReplyValues)
{
    // After id 07, the payload is selector 00, then 00 00 20, which unpacks to 1, and 00 20 40,
    // which unpacks to 130.
    Receive(port, Hex("F0 7D 7F 1A 07 00 07 00 00 00 20 00 20 40 63 F7"));
    const auto& reply = ctrl.Last<CRpyVersionSpec>();
    EXPECT_EQ(reply.GetSpec(), 0u);
    EXPECT_EQ(reply.GetValue1(), 1);
    EXPECT_EQ(reply.GetValue2(), 130);
}

TEST_F(CCtrlBaseTest, ProtocolListReading)
{
    // Each payload follows id 03: a pair count, then index and version pairs.
    const struct
    {
        const char* payload;
        uint32_t present; // bit i set when index i is listed
        uint32_t version8;
    } cases[] = {
        {"02 07 00 08 05", (1u << 7) | (1u << 8), 5},
        {"00", 0, 0},
        {"03 10 09 7F 01 08 05", 1u << 8, 5}, // indexes 16 and 127 are dropped, the rest read
        {"02 08 04 08 05", 1u << 8, 5},       // a later pair overwrites an earlier one
        {"01 08 06 55 55", 1u << 8, 6},       // extra payload bytes are accepted
    };
    for (const auto& c : cases)
    {
        const Bytes frame = Framed(std::string("F0 7D 7F 1A 07 00 03 ") + c.payload);
        ctrl.calls.clear();
        ASSERT_EQ(Receive(port, frame), 0);
        ASSERT_EQ(ctrl.calls, "RpyProtocol") << c.payload;
        const auto& reply = ctrl.Last<CRpyProtocol>();
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(reply.IsPresent(i) != 0, ((c.present >> i) & 1) != 0) << c.payload << i;
        EXPECT_EQ(reply.GetVersion(8), c.version8) << c.payload;
    }
}

TEST(CRpyProtocol, IndexesAboveFifteenAreAbsent)
{
    // A null owner is enough to build the reply and call its accessors. All 16 entries are set, so
    // the 0 results for 16, 255 and 0xFFFFFFFF come from the index being out of range, not from an
    // empty entry.
    CRpyProtocol reply(nullptr);
    reply.present.fill(1);
    reply.version.fill(9);
    for (uint32_t index : {16u, 255u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(reply.IsPresent(index), 0) << index;
        EXPECT_EQ(reply.GetVersion(index), 0u) << index;
    }
    EXPECT_EQ(reply.IsPresent(15), 1);
}

TEST_F(CCtrlBaseTest, ByteFieldsAndTheSevenBitMask)
{
    CReqReboot reboot(&ctrl);
    reboot.value = 0x85;
    // substr(21, 2) is frame byte 7, the first after the message id; 0x85 goes out as 05.
    EXPECT_EQ(ToHex(WriteFrame(reboot)).substr(21, 2), "05");

    // The selector travels unmasked.
    CQryVersionSpec spec(&ctrl);
    spec.selector = 0x181;
    // Only the low eight bits of 0x181 go out, high bit included, as 81.
    EXPECT_EQ(ToHex(WriteFrame(spec)).substr(21, 2), "81");

    CRpyVersion version(&ctrl);
    version.field1 = 0xFF;
    version.field5 = 0x80;
    const Bytes frame = WriteFrame(version);
    // field1 of 0xFF is written masked to 0x7F at frame byte 7.
    EXPECT_EQ(frame[7], 0x7F);
    EXPECT_EQ(frame[12], 0x00);
}

TEST_F(CCtrlBaseTest, FramesOfOtherVersionsOrIdsReachNoHandler)
{
    // The first head has version 01; the others have ids 0A and 7F. Receive still returns 0 for
    // each.
    for (const char* head :
         {"F0 7D 7F 1A 07 01 02", "F0 7D 7F 1A 07 00 0A", "F0 7D 7F 1A 07 00 7F"})
    {
        EXPECT_EQ(Receive(port, Framed(head)), 0) << head;
    }
    EXPECT_EQ(ctrl.calls, "");
}

TEST_F(CCtrlBaseTest, MessagesCutShortReachNoHandler)
{
    // Each valid frame cut inside its payload, with the trailer made valid again.
    CRpyVersion version(&ctrl);
    CRpyVersionSpec spec(&ctrl);
    CReqBoot boot(&ctrl);
    CReqSetSerial serial(&ctrl);
    CAckSetSerial ack(&ctrl);
    CReqReboot reboot(&ctrl);
    CQryVersionSpec qrySpec(&ctrl);
    CRpyProtocol list(&ctrl);
    list.present[7] = list.present[8] = 1;
    for (Kivra::Port::CMsgBase* msg : std::initializer_list<Kivra::Port::CMsgBase*>{
             &version, &spec, &boot, &serial, &ack, &reboot, &qrySpec, &list})
    {
        const Bytes whole = WriteFrame(*msg);
        // Each cut keeps the 7 header bytes through the message id plus fewer payload bytes than
        // the whole has, since whole.size() - 9 is its payload length. Queries with no payload
        // have nothing to cut and are not listed.
        for (size_t payload = 0; payload + 9 < whole.size(); ++payload)
        {
            const Bytes cut =
                Framed(ToHex(Bytes(whole.begin(), whole.begin() + 7 + static_cast<long>(payload))));
            ctrl.calls.clear();
            EXPECT_EQ(Receive(port, cut), 0) << ToHex(cut);
            EXPECT_EQ(ctrl.calls, "") << ToHex(cut);
        }
    }
}

// No control message is longer than what can arrive at once: one whose end
// did not arrive is not what its id says.
TEST_F(CCtrlBaseTest, MessagesWhoseEndDidNotArriveReachNoHandler)
{
    CRpyVersionSpec spec(&ctrl);
    CQryProtocol query(&ctrl);
    for (Kivra::Port::CMsgBase* msg : std::initializer_list<Kivra::Port::CMsgBase*>{&spec, &query})
    {
        const Bytes frame = WriteFrame(*msg);
        ctrl.calls.clear();
        // The third argument marks the frame as not ended. The same bytes received as a whole
        // frame then reach a handler, so that mark alone keeps them out.
        EXPECT_EQ(Receive(port, frame, true), 0) << ToHex(frame);
        EXPECT_EQ(ctrl.calls, "") << ToHex(frame);
        EXPECT_EQ(Receive(port, frame), 0) << ToHex(frame);
        EXPECT_NE(ctrl.calls, "") << ToHex(frame);
    }
}

TEST_F(CCtrlBaseTest, MessagesWithExtraPayloadReachTheirHandlersUnchanged)
{
    // Each valid frame with one more payload byte before its trailer.
    CQryVersion qryVersion(&ctrl);
    CRpyVersion version(&ctrl);
    CQryProtocol qryList(&ctrl);
    CRpyProtocol list(&ctrl);
    list.present[7] = list.present[8] = 1;
    CReqReboot reboot(&ctrl);
    CReqBoot boot(&ctrl);
    CQryVersionSpec qrySpec(&ctrl);
    CRpyVersionSpec spec(&ctrl);
    CReqSetSerial serial(&ctrl);
    CAckSetSerial ack(&ctrl);
    for (Kivra::Port::CMsgBase* msg : std::initializer_list<Kivra::Port::CMsgBase*>{
             &qryVersion, &version, &qryList, &list, &reboot, &boot, &qrySpec, &spec, &serial,
             &ack})
    {
        const Bytes whole = WriteFrame(*msg);
        // Dropping the last two bytes removes the trailer byte and F7, and Framed adds them again
        // after the extra 55. A rewritten frame equal to the whole one shows the extra byte is
        // neither read into a field nor kept.
        const Bytes longer = Framed(ToHex(Bytes(whole.begin(), whole.end() - 2)) + " 55");
        ctrl.calls.clear();
        EXPECT_EQ(Receive(port, longer), 0) << ToHex(longer);
        EXPECT_NE(ctrl.calls, "") << ToHex(longer);
        EXPECT_EQ(ToHex(ctrl.rewritten), ToHex(whole));
    }
}

TEST_F(CCtrlBaseTest, ProtocolListWhoseCountPromisesMorePairsReachesNoHandler)
{
    // The first list has a count of 3 with two pairs sent; the second has 0xFF with one pair.
    for (const char* frame :
         {"F0 7D 7F 1A 07 00 03 03 07 00 08 05", "F0 7D 7F 1A 07 00 03 FF 07 00"})
    {
        EXPECT_EQ(Receive(port, Framed(frame)), 0);
    }
    EXPECT_EQ(ctrl.calls, "");
}

TEST_F(CCtrlBaseTest, WriteReturnsFrameLength)
{
    CQryVersion version(&ctrl);
    CQryProtocol protocol(&ctrl);
    CQryVersionSpec spec(&ctrl);
    int length = 0;
    WriteFrame(version, 512, &length);
    // A message with no payload fields is the 7 header bytes plus the 2-byte trailer; the selector
    // adds one byte.
    EXPECT_EQ(length, 9);
    WriteFrame(protocol, 512, &length);
    EXPECT_EQ(length, 9);
    WriteFrame(spec, 512, &length);
    EXPECT_EQ(length, 10);
}
