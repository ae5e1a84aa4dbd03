#pragma once

#include "kivra/protocol/CFieldMsg.h"
#include "kivra/protocol/progdump/CProgDumpBase.h"

#include <array>
#include <cstdint>

namespace Kivra::Protocol::ProgDump
{

// The messages of the program-dump protocol. "Perf" is a kit program,
// "Patch" a drum program, "File" a program slot, "EditBuffer" the
// instrument's edit buffer. Each lists its fields once, in Fields, for
// writing, reading and the payload size (CFieldMsg); messages that share
// their fields share a family base that lists them. A sender fills the public
// members after construction. With the seven-bit flag set, single bytes are
// written masked to 7 bits and read whole. Read returns -1 and reaches no
// handler when the payload is shorter than the fields, or when it is a data
// message and there is no shared data buffer. Program data that would not fit
// the buffer is not read: the message arrives without data. Of a message cut
// short (its end did not arrive) only a data message reaches its handler,
// marked so and without data.

// A message carrying one value through a 7-bit view (ids 0 and 1).
class CValue7Msg : public Port::CMsgBase
{
public:
    template <class Archive> void Fields(Archive& ar) { ar.Value7(value); }

    uint8_t value = 0;

protected:
    explicit CValue7Msg(Port::CProtocolBase* owner) : CMsgBase(owner) {}
};

// A query for one program slot: location byte (bank + 0x40) and program byte.
class CQryFileMsg : public Port::CMsgBase
{
public:
    template <class Archive> void Fields(Archive& ar)
    {
        ar.DataByte(location);
        ar.DataByte(program);
    }

    uint8_t location = 0;
    uint8_t program = 0;

protected:
    explicit CQryFileMsg(Port::CProtocolBase* owner) : CMsgBase(owner) {}
};

// An acknowledgement: two bytes and a status, 0 for success.
class CAckFileMsg : public Port::CMsgBase
{
public:
    template <class Archive> void Fields(Archive& ar)
    {
        ar.DataByte(first);
        ar.DataByte(second);
        ar.DataByte(status);
    }

    // The two bytes before the status, in frame order; the program reads only
    // the status.
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t status = 0;

protected:
    explicit CAckFileMsg(Port::CProtocolBase* owner) : CMsgBase(owner) {}
};

// A program-data message: the prefix fields chosen by the field mask, then
// the program bytes. Nothing in the frame tells which prefix fields are
// present: sender and receiver must use the same mask.
class CDtaMsg : public Port::CMsgBase
{
public:
    static constexpr uint32_t FieldLocation = 0x01;
    static constexpr uint32_t FieldProgram = 0x02;
    static constexpr uint32_t FieldByte04 = 0x04;
    static constexpr uint32_t FieldExtra = 0x08;
    static constexpr uint32_t FieldBlock = 0x10;
    static constexpr uint32_t BlockSize = 32;

    uint8_t location = 0;
    uint8_t byte04 = 0;
    uint8_t extra = 0;
    std::array<uint8_t, BlockSize> block{};
    // Not owned. On sending the caller's bytes; on receiving the shared data
    // buffer, never null.
    const uint8_t* data = nullptr;
    // The number of bytes at data. On receiving 0, with none kept, when the
    // program was longer than the buffer or its message was cut short.
    uint32_t length = 0;
    // On receiving, the number of program bytes the message carried: length
    // when they were kept, more when they did not fit the buffer; for a
    // message cut short, only those that arrived. Not written.
    uint32_t announced = 0;
    // On receiving, set when the message was cut short: the program is longer
    // than announced. Not written.
    bool cutShort = false;
    uint32_t fieldMask;

protected:
    CDtaMsg(Port::CProtocolBase* owner, uint32_t mask) : CMsgBase(owner), fieldMask(mask) {}

    // The fields of every data message, with the program byte's place.
    template <class Archive> void DataFields(Archive& ar, uint8_t& programByte)
    {
        if (fieldMask & FieldLocation)
            ar.DataByte(location);
        if (fieldMask & FieldProgram)
            ar.DataByte(programByte);
        if (fieldMask & FieldByte04)
            ar.DataByte(byte04);
        if (fieldMask & FieldExtra)
            ar.DataByte(extra);
        if (fieldMask & FieldBlock)
            for (uint8_t& byte : block)
                ar.DataByte(byte);
        ar.ProgramData(data, length, announced, cutShort,
                       CProgDumpBase::DataLayoutFor(GetOwner()->GetVersion()),
                       CProgDumpBase::GetDataBuffer(), CProgDumpBase::GetDataBufferSize());
    }
};

// The data of a program slot.
class CDtaFileMsg : public CDtaMsg
{
public:
    template <class Archive> void Fields(Archive& ar) { DataFields(ar, program); }

    uint8_t program = 0;

protected:
    CDtaFileMsg(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask) {}
};

// The data of an edit buffer, which has no program byte: a 0 travels in its
// place and a received one is dropped.
class CDtaEditBufferMsg : public CDtaMsg
{
public:
    template <class Archive> void Fields(Archive& ar)
    {
        uint8_t noProgram = 0;
        DataFields(ar, noProgram);
    }

protected:
    CDtaEditBufferMsg(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask) {}
};

class CReqSendCC : public CFieldMsg<CReqSendCC, CValue7Msg>
{
public:
    static constexpr int Id = 0;
    explicit CReqSendCC(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

class CQryPatch_EditBuffer : public CFieldMsg<CQryPatch_EditBuffer, CValue7Msg>
{
public:
    static constexpr int Id = 1;
    explicit CQryPatch_EditBuffer(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

class CDtaPatch_EditBuffer : public CFieldMsg<CDtaPatch_EditBuffer, CDtaEditBufferMsg>
{
public:
    static constexpr int Id = 2;
    CDtaPatch_EditBuffer(Port::CProtocolBase* owner, uint32_t mask) : CFieldMsg(owner, mask) {}
};

class CQryPatch_File : public CFieldMsg<CQryPatch_File, CQryFileMsg>
{
public:
    static constexpr int Id = 3;
    explicit CQryPatch_File(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

class CDtaPatch_File : public CFieldMsg<CDtaPatch_File, CDtaFileMsg>
{
public:
    static constexpr int Id = 4;
    CDtaPatch_File(Port::CProtocolBase* owner, uint32_t mask) : CFieldMsg(owner, mask) {}
};

// Asks for the kit edit buffer (id 5): one byte.
class CQryPerf_EditBuffer : public CFieldMsg<CQryPerf_EditBuffer>
{
public:
    static constexpr int Id = 5;
    explicit CQryPerf_EditBuffer(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.DataByte(value); }

    uint8_t value = 0;
};

class CDtaPerf_EditBuffer : public CFieldMsg<CDtaPerf_EditBuffer, CDtaEditBufferMsg>
{
public:
    static constexpr int Id = 6;
    CDtaPerf_EditBuffer(Port::CProtocolBase* owner, uint32_t mask) : CFieldMsg(owner, mask) {}
};

class CQryPerf_File : public CFieldMsg<CQryPerf_File, CQryFileMsg>
{
public:
    static constexpr int Id = 7;
    explicit CQryPerf_File(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

class CDtaPerf_File : public CFieldMsg<CDtaPerf_File, CDtaFileMsg>
{
public:
    static constexpr int Id = 8;
    CDtaPerf_File(Port::CProtocolBase* owner, uint32_t mask) : CFieldMsg(owner, mask) {}
};

class CAckPerf_File : public CFieldMsg<CAckPerf_File, CAckFileMsg>
{
public:
    static constexpr int Id = 9;
    explicit CAckPerf_File(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

class CAckPatch_File : public CFieldMsg<CAckPatch_File, CAckFileMsg>
{
public:
    static constexpr int Id = 10;
    explicit CAckPatch_File(Port::CProtocolBase* owner) : CFieldMsg(owner) {}
};

} // namespace Kivra::Protocol::ProgDump
