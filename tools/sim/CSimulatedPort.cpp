#include "CSimulatedPort.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CProtocolBase.h"

#include <algorithm>

namespace Sim
{
CSimulatedPort::CSimulatedPort(CInstrument& instrument, std::uint8_t deviceId)
    : CPortMIDIBase(deviceId), m_Instrument(instrument)
{
    m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DeliverNext(); });
}

CSimulatedPort::~CSimulatedPort()
{
    m_Timer.Stop();
}

void CSimulatedPort::Inject(const Bytes& message, std::chrono::microseconds delay)
{
    PendingMessage pending{std::chrono::steady_clock::now() + delay, message};
    const auto at =
        std::upper_bound(m_Pending.begin(), m_Pending.end(), pending.due,
                         [](auto due, const PendingMessage& other) { return due < other.due; });
    m_Pending.insert(at, std::move(pending));
    Arm();
}

int CSimulatedPort::Forward(const Kivra::CBitStreamO& stream)
{
    if (!m_OutputOpen)
        return -1;
    const std::uint8_t* bytes = stream.GetBuffer();
    const Bytes message(bytes, bytes + stream.GetPos() / 8);
    for (const Reply& reply : m_Instrument.Receive(message))
        Inject(reply.frame, reply.delay);
    return m_NextSendId++;
}

int CSimulatedPort::Send(Kivra::Port::CProtocolBase*, Kivra::CBitStreamO& stream)
{
    return Forward(stream) < 0 ? -1 : 0;
}

int CSimulatedPort::SendAsync(Kivra::Port::CProtocolBase* protocol, Kivra::CBitStreamO& stream)
{
    const int id = Forward(stream);
    if (id >= 0)
    {
        // The send completes before any answer to it arrives.
        m_Events.CallAfter(
            [this, protocol, id]
            {
                if (IsAttached(protocol))
                    protocol->OnSent(id);
            });
    }
    return id;
}

const char* CSimulatedPort::GetErrorText(Kivra::Port::EPortError) const
{
    return "Simulated port";
}

void CSimulatedPort::Arm()
{
    if (m_Pending.empty() || m_DeliveryQueued)
        return;
    const auto wait = m_Pending.front().due - std::chrono::steady_clock::now();
    if (wait <= std::chrono::steady_clock::duration::zero())
    {
        m_Timer.Stop();
        m_DeliveryQueued = true;
        m_Events.CallAfter(
            [this]
            {
                m_DeliveryQueued = false;
                DeliverNext();
            });
        return;
    }
    // Rounded up: a timer that fires early only re-arms.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    m_Timer.StartOnce(static_cast<int>(milliseconds));
}

void CSimulatedPort::DeliverNext()
{
    if (!m_Pending.empty() && m_Pending.front().due <= std::chrono::steady_clock::now())
    {
        Bytes bytes = std::move(m_Pending.front().bytes);
        // Stamped as the real port stamps its buffers: when the bytes came
        // in, however long the host then took to look at them.
        const auto received = m_Pending.front().due;
        m_Pending.pop_front();
        ++m_Delivered;
        // Armed before the host takes this one: a modal box it opens runs an
        // event loop of its own, in which the next answers still arrive.
        Arm();
        Kivra::CBitStreamI stream(bytes.data(), static_cast<std::uint32_t>(bytes.size() * 8));
        ReceiveAt(stream, received);
        return;
    }
    Arm();
}
} // namespace Sim
