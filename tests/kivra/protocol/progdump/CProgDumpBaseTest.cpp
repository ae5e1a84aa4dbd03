/*
 * Drives the program-dump protocol through a test port with a recording protocol attached. Unless
 * a test says otherwise, the protocol has buffer size 300, field mask 0x0B and version 5. Data
 * messages carry prefix fields chosen by the receiver's own field mask, then program bytes packed
 * seven bits to a frame byte. Received program bytes land in one buffer shared across
 * CProgDumpBase objects, whose size stays as first made. The tests pin worked frames, round trips,
 * the legacy layout of version 4, the accepted versions and ids, and the handling of frames that
 * are short, cut off, or too long for the shared or the send buffer.
 */
#include "kivra/protocol/progdump/CProgDumpBase.h"

#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "RecordingProgDump.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Kivra::Protocol::ProgDump;
using KivraTest::Bytes;
using KivraTest::CRecordingProgDump;
using KivraTest::CTestPort;
using KivraTest::Framed;
using KivraTest::Hex;
using KivraTest::Receive;
using KivraTest::ToHex;
using KivraTest::WriteFrame;

namespace
{

// The program-buffer size each Station asks for; the tests use it as the most program bytes a
// received message may hold.
constexpr int BufferSize = 300;

// A port with a program-dump protocol attached, built as the program builds it
// unless told otherwise.
struct Station
{
    // Mask 0x0B gives the prefix location, program and extra byte, in that order. Version 5 uses
    // the padded data layout; version 4 uses the legacy one.
    explicit Station(uint32_t fieldMask = 0x0B, uint32_t version = 5)
        : protocol(&port, BufferSize, fieldMask, version)
    {
        port.Attach(&protocol);
    }
    ~Station() { port.Detach(&protocol); }

    // Receives the frame and returns the handlers it reached.
    std::string Take(const Bytes& frame)
    {
        // Clearing first makes the returned string list only the handlers this frame reached.
        protocol.calls.clear();
        EXPECT_EQ(Receive(port, frame), 0);
        return protocol.calls;
    }

    CTestPort port{0x1A};
    CRecordingProgDump protocol;
};

const Bytes Data123456 = Hex("12 34 56");

} // namespace

TEST(CProgDumpBase, WorkedFramesAreWrittenOverAnyBufferAndReadBackByteForByte)
{
    Station station;
    CRecordingProgDump& p = station.protocol;

    CQryPerf_File qryPerf(&p);
    qryPerf.location = 0x40;
    qryPerf.program = 3;
    CQryPatch_File qryPatch(&p);
    qryPatch.location = 0x47;
    qryPatch.program = 49;
    CDtaPerf_File dtaPerf(&p, 0x0B);
    dtaPerf.location = 0x40;
    dtaPerf.program = 3;
    dtaPerf.data = Data123456.data();
    dtaPerf.length = 3;
    const Bytes ff00 = Hex("FF 00");
    CDtaPatch_EditBuffer dtaPatchEdit(&p, 0x0B);
    dtaPatchEdit.location = 0x40;
    dtaPatchEdit.extra = 5;
    dtaPatchEdit.data = ff00.data();
    dtaPatchEdit.length = 2;
    CAckPerf_File ackPerf(&p);
    ackPerf.first = 0x40;
    ackPerf.second = 3;
    CAckPatch_File ackPatch(&p);
    ackPatch.first = 0x40;
    ackPatch.second = 3;
    ackPatch.status = 1;
    CReqSendCC sendCC(&p);
    sendCC.value = 5;
    CQryPerf_EditBuffer qryPerfEdit(&p);

    // Frames read F0 7D 7F, port 1A, protocol 08, version 05, message id, fields, trailer byte and
    // F7. DtaPerfFile carries location 40, program 03 and extra 00, then 12 34 56 packed as 09 0D
    // 0A 60. The edit-buffer data message has 00 where the program byte stands.
    KivraTest::ExpectWorkedFrames(
        station.port, p,
        {{&qryPerf, "QryPerfFile", "F0 7D 7F 1A 08 05 07 40 03 3F F7"},
         {&qryPatch, "QryPatchFile", "F0 7D 7F 1A 08 05 03 47 31 16 F7"},
         {&dtaPerf, "DtaPerfFile", "F0 7D 7F 1A 08 05 08 40 03 00 09 0D 0A 60 33 F7"},
         {&dtaPatchEdit, "DtaPatchEditBuffer", "F0 7D 7F 1A 08 05 02 40 00 05 7F 40 00 39 F7"},
         {&ackPerf, "AckPerfFile", "F0 7D 7F 1A 08 05 09 40 03 00 0B F7"},
         {&ackPatch, "AckPatchFile", "F0 7D 7F 1A 08 05 0A 40 03 01 4E F7"},
         {&sendCC, "ReqSendCC", "F0 7D 7F 1A 08 05 00 05 77 F7"},
         {&qryPerfEdit, "QryPerfEditBuffer", "F0 7D 7F 1A 08 05 05 00 20 F7"}});

    // Field mask 0: the data follows the message id.
    Station noPrefix(0);
    // With no prefix fields, the packed data starts right after id 08, and the trailer byte
    // changes with it.
    CDtaPerf_File bare(&noPrefix.protocol, 0);
    bare.data = Data123456.data();
    bare.length = 3;
    const Bytes frame = WriteFrame(bare);
    EXPECT_EQ(ToHex(frame), "F0 7D 7F 1A 08 05 08 09 0D 0A 60 67 F7");
    EXPECT_EQ(noPrefix.Take(frame), "DtaPerfFile");
    EXPECT_EQ(ToHex(noPrefix.protocol.rewritten), ToHex(frame));
}

TEST(CProgDumpBase, EveryMessageRoundTripsWithItsFields)
{
    Bytes program(BufferSize);
    std::iota(program.begin(), program.end(), 0);
    for (uint32_t mask : {0x00u, 0x0Bu, 0x1Fu})
    {
        // Each mask gets its own Station, so sender and receiver agree on the prefix. The 300
        // program bytes fill the shared buffer exactly.
        Station station(mask);
        CRecordingProgDump& p = station.protocol;
        CDtaPerf_File perf(&p, mask);
        CDtaPatch_File patch(&p, mask);
        CDtaPerf_EditBuffer perfEdit(&p, mask);
        CDtaPatch_EditBuffer patchEdit(&p, mask);
        for (CDtaMsg* msg : std::initializer_list<CDtaMsg*>{&perf, &patch, &perfEdit, &patchEdit})
        {
            msg->location = 0x41;
            msg->byte04 = 0x04;
            msg->extra = 0x7E;
            for (uint32_t i = 0; i < CDtaMsg::BlockSize; ++i)
                msg->block[i] = static_cast<uint8_t>(0x60 + i);
            msg->data = program.data();
            msg->length = static_cast<uint32_t>(program.size());
        }
        perf.program = 49;
        patch.program = 7;
        CQryPatch_EditBuffer qryPatchEdit(&p);
        qryPatchEdit.value = 0x55;
        CAckPatch_File ack(&p);
        ack.first = 1;
        ack.second = 2;
        ack.status = 0x7F;

        const struct
        {
            Kivra::Port::CMsgBase* msg;
            const char* handler;
        } cases[] = {
            {&perf, "DtaPerfFile"},
            {&patch, "DtaPatchFile"},
            {&perfEdit, "DtaPerfEditBuffer"},
            {&patchEdit, "DtaPatchEditBuffer"},
            {&qryPatchEdit, "QryPatchEditBuffer"},
            {&ack, "AckPatchFile"},
        };
        for (const auto& c : cases)
        {
            const Bytes frame = WriteFrame(*c.msg);
            EXPECT_EQ(station.Take(frame), c.handler) << mask;
            EXPECT_EQ(ToHex(p.rewritten), ToHex(frame)) << c.handler << mask;
            // Only data messages carry program bytes, so only they are checked for all 300 bytes
            // in p.data.
            if (dynamic_cast<CDtaMsg*>(c.msg) != nullptr)
            {
                EXPECT_EQ(p.data, program) << c.handler << mask;
            }
        }
        // Sending perf once more makes it the last message. Fields outside the mask come back
        // zero: program needs bit 0x02 and extra needs bit 0x08. data points at the shared buffer,
        // not at the sender's bytes.
        station.Take(WriteFrame(perf));
        EXPECT_EQ(p.Last<CDtaPerf_File>().program, (mask & 0x02) ? 49 : 0);
        EXPECT_EQ(p.Last<CDtaPerf_File>().extra, (mask & 0x08) ? 0x7E : 0);
        EXPECT_EQ(p.Last<CDtaPerf_File>().data, CProgDumpBase::GetDataBuffer());
    }
}

TEST(CProgDumpBase, ReceivedDataFieldsFollowTheReceiversFieldMask)
{
    const Bytes frame = Hex("F0 7D 7F 1A 08 05 08 40 03 00 09 0D 0A 60 33 F7");
    Station station(0x0B);
    // The receiver with mask 0x0B reads 40 03 00 as location, program and extra.
    ASSERT_EQ(station.Take(frame), "DtaPerfFile");
    const auto& msg = station.protocol.Last<CDtaPerf_File>();
    EXPECT_EQ(msg.location, 0x40);
    EXPECT_EQ(msg.program, 3);
    EXPECT_EQ(msg.extra, 0);
    EXPECT_EQ(msg.length, 3u);
    EXPECT_EQ(station.protocol.data, Data123456);

    Station noPrefix(0);
    ASSERT_EQ(noPrefix.Take(frame), "DtaPerfFile");
    // The mask-0 receiver reads all seven bytes 40 03 00 09 0D 0A 60 as packed data. That is 49
    // bits, of which 48 make the six bytes 80 0C 00 91 A2 B0.
    EXPECT_EQ(ToHex(noPrefix.protocol.data), "80 0C 00 91 A2 B0");

    // Mask bits above 0x10 change nothing.
    Station highBits(0xFFFFFF0B);
    ASSERT_EQ(highBits.Take(frame), "DtaPerfFile");
    EXPECT_EQ(highBits.protocol.data, Data123456);
}

TEST(CProgDumpBase, LegacyLayoutDropsTheIncompleteLastByte)
{
    Station legacy(0x0B, 4);
    CDtaPerf_File msg(&legacy.protocol, 0x0B);
    msg.location = 0x40;
    msg.program = 3;
    msg.data = Data123456.data();
    msg.length = 3;
    const Bytes frame = WriteFrame(msg);
    // Legacy leaves out the 60, so three frame bytes carry 21 bits. The expected last byte 51 is
    // the five bits 01010 followed by 001, the top bits of the next frame byte, the trailer 12.
    EXPECT_EQ(ToHex(frame), "F0 7D 7F 1A 08 04 08 40 03 00 09 0D 0A 12 F7");
    ASSERT_EQ(legacy.Take(frame), "DtaPerfFile");
    EXPECT_EQ(ToHex(legacy.protocol.data), "12 34 51");

    // Lengths that are multiples of 7 pass whole.
    const Bytes seven = Hex("01 02 03 04 05 06 F7");
    msg.data = seven.data();
    msg.length = 7;
    ASSERT_EQ(legacy.Take(WriteFrame(msg)), "DtaPerfFile");
    EXPECT_EQ(legacy.protocol.data, seven);
}

TEST(CProgDumpBase, ProtocolVersionsAndMessageIds)
{
    Station station;
    for (int version = 0; version <= 7; ++version)
    {
        char head[32];
        std::snprintf(head, sizeof head, "F0 7D 7F 1A 08 %02X 07 40 03", version);
        // Only versions 1 to 5 reach QryPerfFile; 0, 6 and 7 reach no handler.
        const bool accepted = version >= 1 && version <= 5;
        EXPECT_EQ(station.Take(Framed(head)), accepted ? "QryPerfFile" : "") << version;
    }
    // Id 0B reaches no handler even with a full-looking payload.
    EXPECT_EQ(station.Take(Framed("F0 7D 7F 1A 08 05 0B 40 03 00")), "");
}

TEST(CProgDumpBase, SevenBitMaskOnWritingAndWholeBytesOnReading)
{
    Station station;
    CQryPerf_File query(&station.protocol);
    query.location = 0xC0;
    query.program = 0x83;
    // substr(21, 5) is frame bytes 7 and 8, location and program, written as 40 03 from 0xC0 and
    // 0x83. Reading below keeps all eight bits of each.
    EXPECT_EQ(ToHex(WriteFrame(query)).substr(21, 5), "40 03");

    ASSERT_EQ(station.Take(Framed("F0 7D 7F 1A 08 05 07 C0 83")), "QryPerfFile");
    EXPECT_EQ(station.protocol.Last<CQryPerf_File>().location, 0xC0);
    EXPECT_EQ(station.protocol.Last<CQryPerf_File>().program, 0x83);

    ASSERT_EQ(station.Take(Framed("F0 7D 7F 1A 08 05 0A 40 03 01")), "AckPatchFile");
    EXPECT_EQ(station.protocol.Last<CAckPatch_File>().status, 1);
}

TEST(CProgDumpBase, EditBufferDataCarriesAZeroInPlaceOfTheProgramByte)
{
    Station station;
    // Byte 00 after location 40 takes the program byte's place. Extra 05 follows, and 7F 40 00
    // unpacks to FF 00.
    const Bytes frame = Hex("F0 7D 7F 1A 08 05 02 40 00 05 7F 40 00 39 F7");
    ASSERT_EQ(station.Take(frame), "DtaPatchEditBuffer");
    const auto& msg = station.protocol.Last<CDtaPatch_EditBuffer>();
    EXPECT_EQ(msg.location, 0x40);
    EXPECT_EQ(msg.extra, 5);
    EXPECT_EQ(ToHex(station.protocol.data), "FF 00");

    // Whatever arrives in the program byte's place is dropped.
    ASSERT_EQ(station.Take(Framed("F0 7D 7F 1A 08 05 02 40 33 05 7F 40 00")), "DtaPatchEditBuffer");
    // Writing back puts 00 where 33 arrived, so the rewritten frame equals the one with 00.
    EXPECT_EQ(ToHex(station.protocol.rewritten), ToHex(frame));
}

TEST(CProgDumpBase, EmptyDataAddsNoFrameByte)
{
    Station station;
    CDtaPatch_File msg(&station.protocol, 0x0B);
    const Bytes frame = WriteFrame(msg);
    // The frame is 7 header bytes, 3 prefix bytes and the 2-byte trailer; empty data adds nothing.
    EXPECT_EQ(frame.size(), 12u);
    ASSERT_EQ(station.Take(frame), "DtaPatchFile");
    EXPECT_EQ(station.protocol.Last<CDtaPatch_File>().length, 0u);
    // Even with nothing received, data points at the shared buffer.
    EXPECT_EQ(station.protocol.Last<CDtaPatch_File>().data, CProgDumpBase::GetDataBuffer());
}

TEST(CProgDumpBase, ReceivedDataLivesInTheSharedBufferUntilTheNext)
{
    Station first;
    Station second(0x0B);
    const uint8_t* kept = nullptr;
    ASSERT_EQ(first.Take(Hex("F0 7D 7F 1A 08 05 08 40 03 00 09 0D 0A 60 33 F7")), "DtaPerfFile");
    kept = first.protocol.Last<CDtaPerf_File>().data;

    CDtaPerf_File other(&second.protocol, 0x0B);
    const Bytes bytes = Hex("AB CD EF");
    other.data = bytes.data();
    other.length = 3;
    ASSERT_EQ(second.Take(WriteFrame(other)), "DtaPerfFile");
    // The second Station's data overwrote the bytes that the first's message still points at,
    // since both use the one shared buffer.
    EXPECT_EQ(ToHex(Bytes(kept, kept + 3)), "AB CD EF");

    // A later object with another size shares the first buffer.
    CRecordingProgDump bigger(nullptr, 1000, 0x0B, 5);
    // The 1000 asked for by bigger is ignored: the buffer keeps its size and address as first
    // made.
    EXPECT_EQ(CProgDumpBase::GetDataBufferSize(), static_cast<uint32_t>(BufferSize));
    EXPECT_EQ(CProgDumpBase::GetDataBuffer(), kept);
}

// Program data longer than the shared buffer is not read: the message
// arrives with its prefix, no data at the buffer and the size it announced,
// and the buffer keeps what it held.
TEST(CProgDumpBase, DataThatWouldNotFitTheSharedBufferArrivesWithoutIt)
{
    const Bytes fits(BufferSize, 0x33);
    const Bytes tooLong(BufferSize + 1, 0x5A);
    // Both layouts and both masks get the same handling, and prefix fields are read whatever the
    // data length.
    for (uint32_t version : {4u, 5u})
    {
        for (uint32_t mask : {0x00u, 0x0Bu})
        {
            Station station(mask, version);
            CDtaPerf_File msg(&station.protocol, mask);
            msg.location = 0x41;
            msg.program = 3;
            msg.data = fits.data();
            msg.length = BufferSize;
            ASSERT_EQ(station.Take(WriteFrame(msg, 1024)), "DtaPerfFile") << version << mask;
            // A copy of the buffer after a fitting 300-byte message, to show that the longer
            // message leaves it alone.
            const Bytes held = station.protocol.data;
            ASSERT_EQ(held.size(), fits.size());
            EXPECT_EQ(station.protocol.Last<CDtaPerf_File>().announced, uint32_t(BufferSize));

            msg.data = tooLong.data();
            msg.length = BufferSize + 1;
            ASSERT_EQ(station.Take(WriteFrame(msg, 1024)), "DtaPerfFile") << version << mask;
            const auto& got = station.protocol.Last<CDtaPerf_File>();
            // 301 program bytes do not fit in 300. The message arrives with length 0, announced
            // still 301, and is not marked cut short.
            EXPECT_EQ(got.data, CProgDumpBase::GetDataBuffer()) << version << mask;
            EXPECT_EQ(got.length, 0u) << version << mask;
            EXPECT_EQ(got.announced, BufferSize + 1u) << version << mask;
            EXPECT_FALSE(got.cutShort) << version << mask;
            EXPECT_EQ(got.location, mask ? 0x41 : 0) << version << mask;
            EXPECT_EQ(got.program, mask ? 3 : 0) << version << mask;
            const uint8_t* buffer = CProgDumpBase::GetDataBuffer();
            EXPECT_EQ(Bytes(buffer, buffer + BufferSize), held) << version << mask;
        }
    }
}

// The beginning of a data message whose end did not arrive reaches its
// handler with its prefix, marked cut short, with no data kept and the size
// of what arrived; any other message cut short is not what its id says.
TEST(CProgDumpBase, MessageCutShortArrivesMarkedAndWithoutData)
{
    Station station;
    const uint8_t* buffer = CProgDumpBase::GetDataBuffer();
    const Bytes fits(BufferSize, 0x44);
    CDtaPatch_File whole(&station.protocol, 0x0B);
    whole.data = fits.data();
    whole.length = BufferSize;
    ASSERT_EQ(station.Take(WriteFrame(whole, 1024)), "DtaPatchFile");

    // Location 0x42, program 0x85 and extra byte, then 16 data bytes (14
    // program bytes) of a program that goes on.
    std::string head = "F0 7D 7F 1A 08 05 04 42 85 33";
    for (int i = 0; i < 16; ++i)
        head += " 55";
    station.protocol.calls.clear();
    // The third argument marks the frame as not ended; the head also has no trailer.
    EXPECT_EQ(Receive(station.port, Hex(head), true), 0);
    EXPECT_EQ(station.protocol.calls, "DtaPatchFile");
    const auto& got = station.protocol.Last<CDtaPatch_File>();
    EXPECT_TRUE(got.cutShort);
    EXPECT_EQ(got.location, 0x42);
    EXPECT_EQ(got.program, 0x85);
    EXPECT_EQ(got.extra, 0x33);
    EXPECT_EQ(got.data, buffer);
    EXPECT_EQ(got.length, 0u);
    // 16 frame bytes hold 112 bits, so announced is 14 whole program bytes.
    EXPECT_EQ(got.announced, 14u);
    EXPECT_EQ(Bytes(buffer, buffer + BufferSize), fits) << "nothing of it is stored";
    // Read as the port's last header says, it ends where what arrived ends.
    const Bytes bytes = Hex(head);
    Kivra::CBitStreamI stream(bytes.data(), uint32_t(bytes.size() * 8));
    // Position 56 skips the 7 header bytes. Read returns 26, the length of all that arrived,
    // rather than failing on the missing trailer.
    stream.SetPos(7 * 8);
    CDtaPatch_File again(&station.protocol, 0x0B);
    EXPECT_EQ(again.Read(stream), int(bytes.size()));

    // An acknowledgement, a query and a send-CC, each marked not ended, reach no handler even
    // though all their fields are present.
    for (const char* other : {"F0 7D 7F 1A 08 05 09 40 03 00 0B F7", "F0 7D 7F 1A 08 05 07 40 03",
                              "F0 7D 7F 1A 08 05 00 05 77"})
    {
        station.protocol.calls.clear();
        EXPECT_EQ(Receive(station.port, Hex(other), true), 0) << other;
        EXPECT_EQ(station.protocol.calls, "") << other;
    }
}

TEST(CProgDumpBase, PayloadShorterThanItsFieldsReachesNoHandler)
{
    Station prefixed(0x1F); // 36 prefix bytes
    // Every count from 0 to 35 falls short of the 36-byte prefix that mask 0x1F gives DtaPerfFile.
    for (int payload = 0; payload < 36; ++payload)
    {
        std::string head = "F0 7D 7F 1A 08 05 08";
        for (int i = 0; i < payload; ++i)
            head += " 11";
        EXPECT_EQ(prefixed.Take(Framed(head)), "") << payload;
    }

    Station station;
    // Each head stops before the last field its id needs, or has none of them, such as send-CC
    // with no value and AckPatchFile with no bytes.
    for (const char* head :
         {"F0 7D 7F 1A 08 05 00", "F0 7D 7F 1A 08 05 01", "F0 7D 7F 1A 08 05 05",
          "F0 7D 7F 1A 08 05 03 40", "F0 7D 7F 1A 08 05 07", "F0 7D 7F 1A 08 05 09 40 03",
          "F0 7D 7F 1A 08 05 0A", "F0 7D 7F 1A 08 05 04 40 03", "F0 7D 7F 1A 08 05 02 40"})
    {
        EXPECT_EQ(station.Take(Framed(head)), "") << head;
    }
}

TEST(CProgDumpBase, LegacyCountThatWouldReadIntoTheTrailerReachesNoHandler)
{
    // Seven data bytes after the prefix: no legacy writer makes this count.
    Station legacy(0x0B, 4);
    // Seven data bytes is a count of 7 mod 8, which no legacy length packs to. Six data bytes
    // unpack to six program bytes and are read.
    EXPECT_EQ(legacy.Take(Framed("F0 7D 7F 1A 08 04 08 40 03 00 01 02 03 04 05 06 07")), "");
    EXPECT_EQ(legacy.Take(Framed("F0 7D 7F 1A 08 04 08 40 03 00 01 02 03 04 05 06")),
              "DtaPerfFile");
}

TEST(CProgDumpBase, DataMessageThatWouldNotFitTheSendBufferIsNotWritten)
{
    // The program's send buffer holds 342 bytes: program data of 288 bytes at most.
    Station station;
    Bytes program(289, 0x22);
    CDtaPerf_File msg(&station.protocol, 0x0B);
    msg.data = program.data();
    msg.length = 288;
    int result = 0;
    // 7 header bytes, 3 prefix bytes, 288 program bytes packed into 330, and a 2-byte trailer make
    // exactly 342.
    EXPECT_EQ(WriteFrame(msg, 342, &result).size(), 342u);
    EXPECT_EQ(result, 342);

    msg.length = 289;
    Bytes buffer(342, 0xFF);
    Kivra::CBitStreamO out(buffer.data(), 342 * 8);
    // 289 bytes pack into 331, one frame byte too many. Write returns -1 and leaves both the
    // stream position and the buffer as they were.
    EXPECT_EQ(msg.Write(out), -1);
    EXPECT_EQ(out.GetPos(), 0u);
    EXPECT_EQ(buffer, Bytes(342, 0xFF));
}
