#include "kivra/protocol/CFieldMsg.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CProtocolBase.h"
#include "kivra/protocol/ctrl/CCtrlMessages.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "../KivraTest.h"
#include "progdump/RecordingProgDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <typeinfo>

using namespace Kivra::Protocol;
using Kivra::CBitStreamI;
using Kivra::CBitStreamO;
using Kivra::Port::CMsgHeader;
using Kivra::Port::CProtocolBase;
using KivraTest::Bytes;
using KivraTest::Framed;
using KivraTest::ToHex;
using KivraTest::WriteFrame;

namespace
{

// A port whose frames travel in the seven-bit form or, unlike the program's
// port, in the raw form.
class CFormPort : public KivraTest::CTestPort
{
public:
    explicit CFormPort(bool sevenBit) : CTestPort(0x1A), sevenBit(sevenBit) {}

    void WriteHeader(CProtocolBase* protocol, CBitStreamO& stream, int msgId, bool* flag) override
    {
        CTestPort::WriteHeader(protocol, stream, msgId, flag);
        if (flag != nullptr)
            *flag = sevenBit;
    }
    void GetHeader(CProtocolBase* protocol, CBitStreamI& stream, int msgId,
                   CMsgHeader* header) override
    {
        CTestPort::GetHeader(protocol, stream, msgId, header);
        if (header != nullptr)
            header->sevenBit = sevenBit;
    }

    const bool sevenBit;
};

// The owner of the messages under test: it only frames them.
class COwner : public CProtocolBase
{
public:
    COwner(Kivra::Port::CPortBase* port, int id, uint32_t version)
        : CProtocolBase(port, version), m_id(id)
    {
    }
    void Parse(CBitStreamI&, const CMsgHeader&) override {}
    int GetId() const override { return m_id; }

private:
    int m_id;
};

struct ReadResult
{
    int result;
    uint32_t position;
};

// Reads the frame into msg as a protocol's Parse does, from a heap block of
// exactly the frame's length.
ReadResult ReadFrame(CFormPort& port, Kivra::Port::CMsgBase& msg, const Bytes& frame)
{
    // Nothing is attached, so receiving only makes the frame's header the last one.
    EXPECT_EQ(KivraTest::Receive(port, frame), 0);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
    std::copy(frame.begin(), frame.end(), exact.get());
    CBitStreamI stream(exact.get(), static_cast<uint32_t>(frame.size() * 8));
    stream.SetPos(8 * Kivra::Port::CPortMIDIBase::HeaderSize);
    const int result = msg.Read(stream);
    return {result, stream.GetPos()};
}

// A message of the same class and field mask, with its fields as constructed.
template <class Msg> Msg Fresh(const Msg& msg)
{
    if constexpr (std::is_base_of_v<ProgDump::CDtaMsg, Msg>)
        return Msg(msg.GetOwner(), msg.fieldMask);
    else
        return Msg(msg.GetOwner());
}

// The size from the message's field list is what Write writes and Read takes;
// with one byte fewer than its fields, Read takes nothing.
template <class Msg> void ExpectOneFieldList(CFormPort& port, Msg& msg, bool lossless = true)
{
    const std::string name = std::string(typeid(Msg).name()) + (port.sevenBit ? " 7" : " raw");
    int written = 0;
    const Bytes frame = WriteFrame(msg, 1024, &written);
    const uint64_t payload = msg.PayloadSize(port.sevenBit);
    ASSERT_EQ(static_cast<uint64_t>(written), 9 + payload) << name;

    Msg back = Fresh(msg);
    const ReadResult read = ReadFrame(port, back, frame);
    EXPECT_EQ(read.result, written) << name;
    if (lossless)
    {
        EXPECT_EQ(ToHex(WriteFrame(back, 1024)), ToHex(frame)) << name;
    }

    // The fields before the program bytes, one byte short.
    Msg fields = msg;
    if constexpr (std::is_base_of_v<ProgDump::CDtaMsg, Msg>)
    {
        fields.data = nullptr;
        fields.length = 0;
    }
    const uint64_t needed = fields.PayloadSize(port.sevenBit);
    if (needed == 0)
        return;
    const Bytes cut =
        Framed(ToHex(Bytes(frame.begin(), frame.begin() + 7 + static_cast<long>(needed) - 1)));
    const ReadResult short1 = ReadFrame(port, back, cut);
    EXPECT_EQ(short1.result, -1) << name;
    EXPECT_EQ(short1.position, 8 * Kivra::Port::CPortMIDIBase::HeaderSize) << name;
}

template <class... Msgs> void ExpectOneFieldListEach(CFormPort& port, Msgs&... msgs)
{
    (ExpectOneFieldList(port, msgs), ...);
}

void ExpectControlMessages(CFormPort& port)
{
    COwner owner(&port, 7, 0);
    Ctrl::CRpyVersion version(&owner);
    version.field1 = 0x11;
    version.field3 = 0xBEEF;
    version.field4 = 0x44;
    version.field7 = 0xFFFF;
    version.field8 = 0xDEADBEEF;
    Ctrl::CRpyProtocol noProtocol(&owner);
    Ctrl::CRpyProtocol protocols(&owner);
    protocols.present[0] = protocols.present[8] = protocols.present[15] = 1;
    protocols.version[8] = 5;
    protocols.version[15] = 0x7F;
    Ctrl::CReqReboot reboot(&owner);
    reboot.value = 0x05;
    Ctrl::CReqBoot boot(&owner);
    boot.value = 0xCAFEF00D;
    Ctrl::CQryVersionSpec qrySpec(&owner);
    qrySpec.selector = 2;
    Ctrl::CRpyVersionSpec rpySpec(&owner);
    Ctrl::CReqSetSerial serial(&owner);
    serial.serial = 0x80000001;
    Ctrl::CAckSetSerial ack(&owner);
    ack.status = 0x42;
    Ctrl::CQryVersion qryVersion(&owner);
    Ctrl::CQryProtocol qryProtocol(&owner);
    ExpectOneFieldListEach(port, qryVersion, version, qryProtocol, noProtocol, protocols, reboot,
                           boot, qrySpec, rpySpec, serial, ack);
}

template <class Msg> void ExpectDataMessage(CFormPort& port, COwner& owner, uint32_t mask)
{
    Bytes program(300);
    std::iota(program.begin(), program.end(), 0);
    const bool legacy = owner.GetVersion() < ProgDump::CProgDumpBase::PaddedLayoutVersion;
    for (uint32_t length : {0u, 1u, 6u, 7u, 8u, 14u, 299u, 300u})
    {
        Msg msg(&owner, mask);
        msg.location = 0x41;
        msg.byte04 = 0x04;
        msg.extra = 0x7E;
        msg.block.fill(0x33);
        msg.data = program.data();
        msg.length = length;
        // The legacy layout drops the low bits of a last byte that does not
        // fill its MIDI bytes.
        ExpectOneFieldList(port, msg, !port.sevenBit || !legacy || length % 7 == 0);
    }
}

void ExpectProgramDumpMessages(CFormPort& port, uint32_t version)
{
    COwner owner(&port, 8, version);
    ProgDump::CReqSendCC sendCC(&owner);
    sendCC.value = 0x55;
    ProgDump::CQryPatch_File qryPatch(&owner);
    qryPatch.location = 0x47;
    qryPatch.program = 49;
    ProgDump::CAckPerf_File ackPerf(&owner);
    ackPerf.status = 3;
    ProgDump::CQryPatch_EditBuffer qryPatchEdit(&owner);
    ProgDump::CQryPerf_EditBuffer qryPerfEdit(&owner);
    ProgDump::CQryPerf_File qryPerf(&owner);
    ProgDump::CAckPatch_File ackPatch(&owner);
    ExpectOneFieldListEach(port, sendCC, qryPatchEdit, qryPatch, qryPerfEdit, qryPerf, ackPerf,
                           ackPatch);
    for (uint32_t mask : {0x00u, 0x0Bu, 0x1Fu})
    {
        ExpectDataMessage<ProgDump::CDtaPatch_EditBuffer>(port, owner, mask);
        ExpectDataMessage<ProgDump::CDtaPatch_File>(port, owner, mask);
        ExpectDataMessage<ProgDump::CDtaPerf_EditBuffer>(port, owner, mask);
        ExpectDataMessage<ProgDump::CDtaPerf_File>(port, owner, mask);
    }
}

} // namespace

TEST(CFieldMsg, EveryMessageWritesAndReadsTheSizeOfItsFieldList)
{
    // Received program bytes go to the shared buffer, of the program's size.
    KivraTest::CRecordingProgDump bufferOwner(nullptr, 300, 0x0B, 5);
    for (bool sevenBit : {true, false})
    {
        CFormPort port(sevenBit);
        ExpectControlMessages(port);
        ExpectProgramDumpMessages(port, 5);
        ExpectProgramDumpMessages(port, 4);
    }
}

TEST(CFieldMsg, DataMessageWhosePackedLengthPassesThirtyTwoBitsIsNotWritten)
{
    CFormPort port(true);
    COwner owner(&port, 8, 5);
    ProgDump::CDtaPerf_File msg(&owner, 0);
    const Bytes few(8, 0x22);
    msg.data = few.data();
    // Packed, these take 2^32 frame bytes: nothing may be written.
    msg.length = 3758096384u;
    EXPECT_EQ(msg.PayloadSize(true), uint64_t{1} << 32);
    Bytes buffer(64, 0xFF);
    CBitStreamO out(buffer.data(), 64 * 8);
    EXPECT_EQ(msg.Write(out), -1);
    EXPECT_EQ(out.GetPos(), 0u);
    EXPECT_EQ(buffer, Bytes(64, 0xFF));
}
