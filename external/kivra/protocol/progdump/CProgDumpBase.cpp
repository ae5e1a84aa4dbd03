#include "kivra/protocol/progdump/CProgDumpBase.h"

#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include <new>

namespace Kivra::Protocol::ProgDump
{

uint8_t* CProgDumpBase::s_DataBuffer = nullptr;
uint32_t CProgDumpBase::s_DataBufferSize = 0;

CProgDumpBase::CProgDumpBase(Port::CPortBase* port, int dataBufferSize, uint32_t fieldMask,
                             uint32_t version)
    : CProtocolBase(port, version), m_fieldMask(fieldMask)
{
    // The buffer counts as allocated only once the allocation has succeeded,
    // so a failed or empty first attempt leaves it to a later construction.
    if (s_DataBuffer == nullptr && dataBufferSize > 0)
    {
        s_DataBuffer = new (std::nothrow) uint8_t[dataBufferSize];
        if (s_DataBuffer != nullptr)
            s_DataBufferSize = static_cast<uint32_t>(dataBufferSize);
    }
}

namespace
{

bool CarriesProgramData(uint32_t messageId)
{
    return messageId == CDtaPatch_EditBuffer::Id || messageId == CDtaPatch_File::Id ||
           messageId == CDtaPerf_EditBuffer::Id || messageId == CDtaPerf_File::Id;
}

// Decodes one message on the stack and hands it to its handler, unless it
// did not fit its frame.
template <class Msg, class... Args>
void Dispatch(CProgDumpBase& protocol, CBitStreamI& stream,
              void (CProgDumpBase::*handler)(const Msg&), Args... args)
{
    Msg msg(&protocol, args...);
    if (msg.Read(stream) >= 0)
        (protocol.*handler)(msg);
}

} // namespace

void CProgDumpBase::Parse(CBitStreamI& stream, const Port::CMsgHeader& header)
{
    if (header.protocolVersion < MinVersion || header.protocolVersion > MaxVersion)
        return;
    // Only program data makes a message longer than what can arrive at once;
    // any other message cut short is not what its id says.
    if (header.cutShort && !CarriesProgramData(header.messageId))
        return;
    switch (header.messageId)
    {
    case CReqSendCC::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnReqSendCC);
    case CQryPatch_EditBuffer::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnQryPatchEditBuffer);
    case CDtaPatch_EditBuffer::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnDtaPatchEditBuffer, m_fieldMask);
    case CQryPatch_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnQryPatchFile);
    case CDtaPatch_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnDtaPatchFile, m_fieldMask);
    case CQryPerf_EditBuffer::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnQryPerfEditBuffer);
    case CDtaPerf_EditBuffer::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnDtaPerfEditBuffer, m_fieldMask);
    case CQryPerf_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnQryPerfFile);
    case CDtaPerf_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnDtaPerfFile, m_fieldMask);
    case CAckPerf_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnAckPerfFile);
    case CAckPatch_File::Id:
        return Dispatch(*this, stream, &CProgDumpBase::OnAckPatchFile);
    default:
        return;
    }
}

} // namespace Kivra::Protocol::ProgDump
