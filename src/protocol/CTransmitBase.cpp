#include "protocol/CTransmitBase.h"

#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CMsgBase.h"

#include <wx/utils.h>

CTransmitBase::CTransmitBase(const TransmitTiming& timing)
    : m_Timing(timing), m_Buffer(std::make_unique<std::uint8_t[]>(kBufferSize))
{
}

CTransmitBase::~CTransmitBase()
{
    m_Stream.reset();
    m_Buffer.reset();
    m_BufferSize = 0;
}

int CTransmitBase::Transmit(Kivra::Port::CMsgBase& message)
{
    // Blocks the GUI thread on purpose: no reply is dispatched during the pause.
    if (m_Timing.pause.count() > 0)
        wxMilliSleep(static_cast<unsigned long>(m_Timing.pause.count()));

    m_Stream = std::make_unique<Kivra::CBitStreamO>(m_Buffer.get(), m_BufferSize * 8);
    const bool written = message.Write(*m_Stream) >= 0;
    // Armed before the bytes leave; the reply can only be dispatched later.
    StartTimeout(static_cast<int>(m_Timing.replyTimeout.count()));
    // Taken after the pause: whatever arrived during it answers an earlier
    // request. Also for a message that is not sent, whose request then has
    // no answer at all.
    m_RequestTime = std::chrono::steady_clock::now();
    // A message too large for the buffer writes nothing and is not sent: its
    // request ends in the time-out, like one the instrument never got.
    return written ? DoTransmit(*m_Stream) : -1;
}
