#include "kivra/protocol/ctrl/CCtrlBase.h"

#include "kivra/protocol/ctrl/CCtrlMessages.h"

namespace Kivra::Protocol::Ctrl
{

namespace
{

// Decodes one message on the stack and hands it to its handler, unless its
// payload was too short to hold its fields.
template <class Msg>
void Dispatch(CCtrlBase& protocol, CBitStreamI& stream, void (CCtrlBase::*handler)(const Msg&))
{
    Msg msg(&protocol);
    if (msg.Read(stream) >= 0)
        (protocol.*handler)(msg);
}

} // namespace

void CCtrlBase::Parse(CBitStreamI& stream, const Port::CMsgHeader& header)
{
    // No control message is longer than what can arrive at once: one cut
    // short is not what its id says.
    if (header.cutShort || header.protocolVersion != ProtocolVersion)
        return;
    switch (header.messageId)
    {
    case CQryVersion::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnQryVersion);
    case CRpyVersion::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnRpyVersion);
    case CQryProtocol::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnQryProtocol);
    case CRpyProtocol::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnRpyProtocol);
    case CReqReboot::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnReqReboot);
    case CReqBoot::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnReqBoot);
    case CQryVersionSpec::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnQryVersionSpec);
    case CRpyVersionSpec::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnRpyVersionSpec);
    case CReqSetSerial::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnReqSetSerial);
    case CAckSetSerial::Id:
        return Dispatch(*this, stream, &CCtrlBase::OnAckSetSerial);
    default:
        return;
    }
}

} // namespace Kivra::Protocol::Ctrl
