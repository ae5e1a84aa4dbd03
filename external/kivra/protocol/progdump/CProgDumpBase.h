#pragma once

#include "kivra/port/CProtocolBase.h"
#include "kivra/protocol/PackedProgramData.h"

#include <cstdint>

namespace Kivra::Protocol::ProgDump
{

class CReqSendCC;
class CQryPerf_File;
class CQryPerf_EditBuffer;
class CQryPatch_File;
class CQryPatch_EditBuffer;
class CDtaPerf_File;
class CDtaPerf_EditBuffer;
class CDtaPatch_File;
class CDtaPatch_EditBuffer;
class CAckPerf_File;
class CAckPatch_File;

// The program-dump protocol (id 8): decodes each received program-dump message
// and calls its handler. A message lives only for the handler call.
//
// Received program data is unpacked into one data buffer shared by every
// program-dump protocol object of the process: a received data message's
// data pointer stays valid until the next data message is read. Of a message
// cut short only a data message reaches its handler, marked so, without data.
class CProgDumpBase : public Port::CProtocolBase
{
public:
    static constexpr int ProtocolId = 8;
    // Received frames of other protocol versions are ignored.
    static constexpr uint32_t MinVersion = 1;
    static constexpr uint32_t MaxVersion = 5;
    // From this version on, program data uses the padded layout.
    static constexpr uint32_t PaddedLayoutVersion = 5;

    // The first construction whose allocation succeeds sets the shared data
    // buffer's size; later sizes have no effect. fieldMask tells which prefix
    // fields every data message received by this object carries; version is
    // written into frames and chooses the data layout. Does not attach itself.
    CProgDumpBase(Port::CPortBase* port, int dataBufferSize, uint32_t fieldMask, uint32_t version);

    void Parse(CBitStreamI& stream, const Port::CMsgHeader& header) override;
    int GetId() const override { return ProtocolId; }

    // The program-data layout that a protocol object of the given version uses.
    static EDataLayout DataLayoutFor(uint32_t version)
    {
        return version >= PaddedLayoutVersion ? EDataLayout::Padded : EDataLayout::Legacy;
    }

    // Null and 0 until a buffer has been allocated.
    static uint8_t* GetDataBuffer() { return s_DataBuffer; }
    static uint32_t GetDataBufferSize() { return s_DataBufferSize; }

    virtual void OnReqSendCC(const CReqSendCC& msg) = 0;
    virtual void OnQryPerfFile(const CQryPerf_File& msg) = 0;
    virtual void OnQryPerfEditBuffer(const CQryPerf_EditBuffer& msg) = 0;
    virtual void OnQryPatchFile(const CQryPatch_File& msg) = 0;
    virtual void OnQryPatchEditBuffer(const CQryPatch_EditBuffer& msg) = 0;
    virtual void OnDtaPerfFile(const CDtaPerf_File& msg) = 0;
    virtual void OnDtaPerfEditBuffer(const CDtaPerf_EditBuffer& msg) = 0;
    virtual void OnDtaPatchFile(const CDtaPatch_File& msg) = 0;
    virtual void OnDtaPatchEditBuffer(const CDtaPatch_EditBuffer& msg) = 0;
    virtual void OnAckPerfFile(const CAckPerf_File& msg) = 0;
    virtual void OnAckPatchFile(const CAckPatch_File& msg) = 0;

private:
    uint32_t m_fieldMask;

    // Allocated once and never freed: received messages point into it.
    static uint8_t* s_DataBuffer;
    static uint32_t s_DataBufferSize;
};

} // namespace Kivra::Protocol::ProgDump
