#pragma once

#include "kivra/port/CMsgBase.h"

#include <array>
#include <cstdint>

namespace Kivra::Protocol::ProgDump
{

// The messages of the program-dump protocol. "Perf" is a kit program,
// "Patch" a drum program, "File" a program slot, "EditBuffer" the
// instrument's edit buffer. A sender fills the public members after
// construction. With the seven-bit flag set, single bytes are written masked
// to 7 bits and read whole. Read returns -1 and reaches no handler when the
// payload is shorter than the fields or the data would not fit the shared
// data buffer.

// A message carrying one value through a 7-bit view (ids 0 and 1).
class CValue7Msg : public Port::CMsgBase
{
public:
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint8_t value = 0;

protected:
    CValue7Msg(Port::CProtocolBase* owner, int id) : CMsgBase(owner), m_id(id) {}

private:
    int m_id;
};

// A query for one program slot: location byte (bank + 0x40) and program byte.
class CQryFileMsg : public Port::CMsgBase
{
public:
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint8_t location = 0;
    uint8_t program = 0;

protected:
    CQryFileMsg(Port::CProtocolBase* owner, int id) : CMsgBase(owner), m_id(id) {}

private:
    int m_id;
};

// An acknowledgement: two bytes and a status, 0 for success.
class CAckFileMsg : public Port::CMsgBase
{
public:
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t status = 0;

protected:
    CAckFileMsg(Port::CProtocolBase* owner, int id) : CMsgBase(owner), m_id(id) {}

private:
    int m_id;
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

    // Bytes that the prefix fields of the mask take (0 to 36).
    static uint32_t PrefixLength(uint32_t fieldMask);

    uint8_t location = 0;
    uint8_t byte04 = 0;
    uint8_t extra = 0;
    std::array<uint8_t, BlockSize> block{};
    // Not owned. On sending the caller's bytes; on receiving the shared data buffer.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t fieldMask;

protected:
    CDtaMsg(Port::CProtocolBase* owner, uint32_t mask, int id)
        : CMsgBase(owner), fieldMask(mask), m_id(id)
    {
    }

    // program is null for the edit-buffer messages: they carry a 0 byte in
    // its place and drop it when reading.
    int WriteData(CBitStreamO& stream, const uint8_t* program);
    int ReadData(CBitStreamI& stream, uint8_t* program);

private:
    int m_id;
};

class CReqSendCC : public CValue7Msg
{
public:
    static constexpr int Id = 0;
    explicit CReqSendCC(Port::CProtocolBase* owner) : CValue7Msg(owner, Id) {}
};

class CQryPatch_EditBuffer : public CValue7Msg
{
public:
    static constexpr int Id = 1;
    explicit CQryPatch_EditBuffer(Port::CProtocolBase* owner) : CValue7Msg(owner, Id) {}
};

class CDtaPatch_EditBuffer : public CDtaMsg
{
public:
    static constexpr int Id = 2;
    CDtaPatch_EditBuffer(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask, Id) {}
    int Write(CBitStreamO& stream) override { return WriteData(stream, nullptr); }
    int Read(CBitStreamI& stream) override { return ReadData(stream, nullptr); }
};

class CQryPatch_File : public CQryFileMsg
{
public:
    static constexpr int Id = 3;
    explicit CQryPatch_File(Port::CProtocolBase* owner) : CQryFileMsg(owner, Id) {}
};

class CDtaPatch_File : public CDtaMsg
{
public:
    static constexpr int Id = 4;
    CDtaPatch_File(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask, Id) {}
    int Write(CBitStreamO& stream) override { return WriteData(stream, &program); }
    int Read(CBitStreamI& stream) override { return ReadData(stream, &program); }

    uint8_t program = 0;
};

// Asks for the kit edit buffer (id 5): one byte.
class CQryPerf_EditBuffer : public Port::CMsgBase
{
public:
    static constexpr int Id = 5;
    explicit CQryPerf_EditBuffer(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint8_t value = 0;
};

class CDtaPerf_EditBuffer : public CDtaMsg
{
public:
    static constexpr int Id = 6;
    CDtaPerf_EditBuffer(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask, Id) {}
    int Write(CBitStreamO& stream) override { return WriteData(stream, nullptr); }
    int Read(CBitStreamI& stream) override { return ReadData(stream, nullptr); }
};

class CQryPerf_File : public CQryFileMsg
{
public:
    static constexpr int Id = 7;
    explicit CQryPerf_File(Port::CProtocolBase* owner) : CQryFileMsg(owner, Id) {}
};

class CDtaPerf_File : public CDtaMsg
{
public:
    static constexpr int Id = 8;
    CDtaPerf_File(Port::CProtocolBase* owner, uint32_t mask) : CDtaMsg(owner, mask, Id) {}
    int Write(CBitStreamO& stream) override { return WriteData(stream, &program); }
    int Read(CBitStreamI& stream) override { return ReadData(stream, &program); }

    uint8_t program = 0;
};

class CAckPerf_File : public CAckFileMsg
{
public:
    static constexpr int Id = 9;
    explicit CAckPerf_File(Port::CProtocolBase* owner) : CAckFileMsg(owner, Id) {}
};

class CAckPatch_File : public CAckFileMsg
{
public:
    static constexpr int Id = 10;
    explicit CAckPatch_File(Port::CProtocolBase* owner) : CAckFileMsg(owner, Id) {}
};

} // namespace Kivra::Protocol::ProgDump
