/*
 * Forwards a protocol's framing and sending calls to its port, passing the protocol itself so that
 * the port can read its id and version. With a null port each call does nothing, and Transmit
 * returns -1.
 */
#include "kivra/port/CProtocolBase.h"

#include "kivra/port/CPortBase.h"

namespace Kivra::Port
{

// By default the send id is ignored; a protocol that tracks its asynchronous sends overrides this.
void CProtocolBase::OnSent(int) {}

void CProtocolBase::ReadTrailer(CBitStreamI& stream)
{
    if (m_port != nullptr)
        m_port->ReadTrailer(this, stream);
}

void CProtocolBase::WriteTrailer(CBitStreamO& stream)
{
    if (m_port != nullptr)
        m_port->WriteTrailer(this, stream);
}

void CProtocolBase::GetHeader(CBitStreamI& stream, int msgId, CMsgHeader* header)
{
    if (m_port != nullptr)
        m_port->GetHeader(this, stream, msgId, header);
}

void CProtocolBase::WriteHeader(CBitStreamO& stream, int msgId, bool* sevenBit)
{
    if (m_port != nullptr)
        m_port->WriteHeader(this, stream, msgId, sevenBit);
}

int CProtocolBase::Transmit(CBitStreamO& stream)
{
    return m_port != nullptr ? m_port->SendAsync(this, stream) : -1;
}

} // namespace Kivra::Port
