#include "protocol/CCtrl.h"

#include "kivra/port/CPortBase.h"
#include "kivra/protocol/ctrl/CCtrlMessages.h"

namespace Protocol
{
namespace
{
constexpr std::uint32_t kSpecWithoutValues = 3;
constexpr std::int32_t kUnknownVersion = 0xFFFF;
constexpr int kProgDumpProtocol = 8;
} // namespace

CCtrl::CCtrl(Kivra::Port::CPortBase* port, ICtrl* listener, const TransmitTiming& timing)
    : CCtrlBase(port), CTransmitBase(timing), m_Listener(listener)
{
    if (port)
        port->Attach(this);
}

CCtrl::~CCtrl()
{
    if (GetPort())
        GetPort()->Detach(this);
}

void CCtrl::StartHandshake()
{
    Kivra::Protocol::Ctrl::CQryVersionSpec query(this);
    query.selector = 0;
    CTransmitBase::Transmit(query);
    // Only now: the reply is dispatched later, on this same thread.
    m_State = AwaitVersionSpec;
}

std::optional<std::uint32_t> CCtrl::GetInstrumentVersion() const
{
    if (m_InstrumentVersion < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(m_InstrumentVersion);
}

void CCtrl::OnRpyVersionSpec(const Kivra::Protocol::Ctrl::CRpyVersionSpec& reply)
{
    // Also stopped for a reply that was not awaited: it is reported, and the
    // listener decides what the handshake is worth.
    StopTimeout();
    if (m_State != AwaitVersionSpec)
    {
        m_Listener->OnCtrlResult(TransferError, 0);
        return;
    }
    m_InstrumentVersion =
        reply.GetSpec() == kSpecWithoutValues ? kUnknownVersion : std::int32_t{reply.GetValue2()};

    Kivra::Protocol::Ctrl::CQryProtocol query(this);
    CTransmitBase::Transmit(query);
    m_State = AwaitProtocolList;
}

void CCtrl::OnRpyProtocol(const Kivra::Protocol::Ctrl::CRpyProtocol& reply)
{
    StopTimeout();
    if (m_State != AwaitProtocolList)
    {
        m_Listener->OnCtrlResult(TransferError, 0);
        return;
    }
    m_ProgDumpPresent = reply.IsPresent(kProgDumpProtocol) != 0;
    m_ProgDumpVersion = static_cast<std::int32_t>(reply.GetVersion(kProgDumpProtocol));
    // Idle before the call, so the listener may go on from inside it.
    m_State = Idle;
    m_Listener->OnCtrlResult(TransferSuccess, static_cast<std::uint32_t>(m_InstrumentVersion));
}

void CCtrl::OnTimeout()
{
    // The state stays: a late reply still continues the handshake.
    m_Listener->OnCtrlResult(TransferNoReply, 0);
}

int CCtrl::DoTransmit(Kivra::CBitStreamO& stream)
{
    return CCtrlBase::Transmit(stream);
}
} // namespace Protocol
