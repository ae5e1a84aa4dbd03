/*
 * Keeps the port's sixteen protocol slots and the receive time of the message being dispatched.
 * Attach and Detach write the slot chosen by the protocol's own id and fall back to the shared
 * placeholder, so no slot is ever null. ReceiveAt and ReceiveCutShortAt wrap the derived port's
 * receive calls so that the time is set only while they run.
 */
#include "kivra/port/CPortBase.h"

#include "kivra/port/CProtocolDummy.h"

namespace Kivra::Port
{

namespace
{

bool IsSlotId(int id)
{
    // Ids 0 to 15 pass; -1 or 16 fail, so no id can index outside m_slots.
    return id >= 0 && id < CPortBase::SlotCount;
}

} // namespace

CPortBase::CPortBase()
{
    // Every slot starts at the placeholder, so a message for an unused protocol index reaches a
    // Parse that does nothing rather than a null pointer.
    m_slots.fill(&CProtocolDummy::Instance());
}

void CPortBase::Attach(CProtocolBase* protocol)
{
    if (protocol == nullptr || !IsSlotId(protocol->GetId()))
        return;
    m_slots[protocol->GetId()] = protocol;
}

void CPortBase::Detach(CProtocolBase* protocol)
{
    if (protocol == nullptr || !IsSlotId(protocol->GetId()))
        return;
    m_slots[protocol->GetId()] = &CProtocolDummy::Instance();
}

EPortError CPortBase::ReceiveAt(CBitStreamI& stream, std::chrono::steady_clock::time_point received)
{
    return Dispatch(&CPortBase::Receive, stream, received);
}

EPortError CPortBase::ReceiveCutShortAt(CBitStreamI& stream,
                                        std::chrono::steady_clock::time_point received)
{
    return Dispatch(&CPortBase::ReceiveCutShort, stream, received);
}

EPortError CPortBase::Dispatch(EPortError (CPortBase::*receive)(CBitStreamI&), CBitStreamI& stream,
                               std::chrono::steady_clock::time_point received)
{
    // A handler may let further messages be dispatched (a modal loop, say):
    // each one tells its own time, and this one's comes back afterwards.
    const std::optional<std::chrono::steady_clock::time_point> outer = m_receiveTime;
    m_receiveTime = received;
    // A virtual call through the member pointer, so the derived port's Receive or ReceiveCutShort
    // runs.
    const EPortError result = (this->*receive)(stream);
    m_receiveTime = outer;
    return result;
}

bool CPortBase::IsAttached(const CProtocolBase* protocol) const
{
    // Scans all sixteen slots; the placeholder counts as attached whenever any slot is empty.
    for (const CProtocolBase* slot : m_slots)
        if (slot == protocol)
            return true;
    return false;
}

} // namespace Kivra::Port
