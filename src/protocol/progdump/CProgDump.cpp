#include "protocol/progdump/CProgDump.h"

#include "kivra/port/CPortBase.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

namespace Protocol::ProgDump
{
namespace
{
constexpr int kDataBufferSize = 300;
// A program that did not fit the buffer arrives without data; its length
// must then be one that no send carries, so that it is refused as such.
static_assert(kDataBufferSize >= CProgDump::kMaxProgramSize);
// Location, program and extra byte travel before the data.
constexpr std::uint32_t kFieldMask = 0x0B;
constexpr std::uint32_t kVersion = 5;
constexpr int kLocationBase = 0x40;

template <class Data> ProgramData Record(const Data& message)
{
    ProgramData program;
    program.bank = message.location;
    program.program = message.program;
    program.extra = message.extra;
    program.length = message.length;
    program.data = message.data;
    return program;
}
} // namespace

CProgDump::CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener,
                     const TransmitTiming& timing)
    : CTransmitBase(timing), CProgDumpBase(port, kDataBufferSize, kFieldMask, kVersion),
      m_Listener(listener)
{
    if (port)
        port->Attach(this);
}

CProgDump::~CProgDump()
{
    if (GetPort())
        GetPort()->Detach(this);
}

template <class Query> TransferStatus CProgDump::Request(State awaiting, int bank, int program)
{
    if (m_State != Idle)
        return TransferBusy;
    Query query(this);
    query.location = static_cast<std::uint8_t>(bank | kLocationBase);
    query.program = static_cast<std::uint8_t>(program);
    CTransmitBase::Transmit(query);
    // Only now: the answer is dispatched later, on this same thread.
    m_State = awaiting;
    m_Requested = query.program;
    return TransferSuccess;
}

template <class Data>
TransferStatus CProgDump::Send(State awaiting, const std::uint8_t* data, int length, int extra,
                               int bank, int program)
{
    if (m_State != Idle)
        return TransferBusy;
    if (length < 0 || length > kMaxProgramSize)
    {
        m_LastError = "Program too large to send";
        return TransferError;
    }
    Data message(this, kFieldMask);
    message.location = static_cast<std::uint8_t>(bank | kLocationBase);
    message.program = static_cast<std::uint8_t>(program);
    message.extra = static_cast<std::uint8_t>(extra);
    message.data = data;
    message.length = static_cast<std::uint32_t>(length);
    CTransmitBase::Transmit(message);
    m_State = awaiting;
    m_Requested = message.program;
    return TransferSuccess;
}

TransferStatus CProgDump::RequestPerfFile(int bank, int program)
{
    return Request<Kivra::Protocol::ProgDump::CQryPerf_File>(AwaitKitData, bank, program);
}

TransferStatus CProgDump::RequestPatchFile(int bank, int program)
{
    return Request<Kivra::Protocol::ProgDump::CQryPatch_File>(AwaitDrumData, bank, program);
}

TransferStatus CProgDump::SendPerfFile(const std::uint8_t* data, int length, int extra, int bank,
                                       int program)
{
    return Send<Kivra::Protocol::ProgDump::CDtaPerf_File>(AwaitKitAck, data, length, extra, bank,
                                                          program);
}

TransferStatus CProgDump::SendPatchFile(const std::uint8_t* data, int length, int extra, int bank,
                                        int program)
{
    return Send<Kivra::Protocol::ProgDump::CDtaPatch_File>(AwaitDrumAck, data, length, extra, bank,
                                                           program);
}

void CProgDump::OnDtaPerfFile(const Kivra::Protocol::ProgDump::CDtaPerf_File& message)
{
    OnProgram(AwaitKitData, Record(message));
}

void CProgDump::OnDtaPatchFile(const Kivra::Protocol::ProgDump::CDtaPatch_File& message)
{
    OnProgram(AwaitDrumData, Record(message));
}

void CProgDump::OnAckPerfFile(const Kivra::Protocol::ProgDump::CAckPerf_File& message)
{
    OnAcknowledge(AwaitKitData, AwaitKitAck, ProgDumpStatus(message.status), message.second);
}

void CProgDump::OnAckPatchFile(const Kivra::Protocol::ProgDump::CAckPatch_File& message)
{
    OnAcknowledge(AwaitDrumData, AwaitDrumAck, ProgDumpStatus(message.status), message.second);
}

bool CProgDump::ReceivedAfterRequest() const
{
    const auto received = GetPort() ? GetPort()->GetReceiveTime() : std::nullopt;
    return !received || *received >= GetRequestTime();
}

// An answer that was not awaited leaves the running time-out alone, so the
// awaited one still ends in an answer or a time-out.
void CProgDump::OnProgram(State awaited, const ProgramData& program)
{
    // The whole byte is compared; the location byte is not, as what the
    // instrument puts there is not known.
    if (m_State != awaited || !ReceivedAfterRequest() ||
        std::uint8_t(program.program) != m_Requested)
        return;
    StopTimeout();
    m_State = Idle;
    m_Listener->OnData(TransferSuccess, &program);
}

void CProgDump::AckEcho::Named(std::uint8_t slot)
{
    if (!firstSlot)
        firstSlot = slot;
    else if (*firstSlot != slot)
        trusted = true;
}

// The whole program byte is compared; the location byte is not, as for
// program data.
void CProgDump::OnAcknowledge(State awaitedData, State awaitedAck, ProgDumpStatus status,
                              std::uint8_t program)
{
    if ((m_State != awaitedData && m_State != awaitedAck) || !ReceivedAfterRequest())
        return;
    const bool query = m_State == awaitedData;
    // An empty slot ends a query well, success a sent program.
    const bool good = status == (query ? ProgDumpNoFile : ProgDumpSuccess);
    AckEcho& echo = m_AckEcho[m_State - 1];
    if (program == m_Requested)
        echo.Named(program);
    else if (echo.trusted && good)
        return; // a repeat, or meant for another request
    StopTimeout();
    m_State = Idle;
    if (good)
    {
        m_Listener->OnAck(TransferSuccess);
        return;
    }
    // A success status is no answer to a request for data; the last error
    // keeps its earlier text.
    if (!query || status != ProgDumpSuccess)
        m_LastError = GetProgDumpStatusText(status);
    m_Listener->OnAck(TransferError);
}

void CProgDump::OnTimeout()
{
    m_LastError = "No reply from drum";
    // The state stays: the late answer is still taken, and until it comes
    // every request is refused as busy.
    if (m_State == AwaitKitData || m_State == AwaitDrumData)
    {
        const ProgramData none;
        m_Listener->OnData(TransferNoReply, &none);
    }
    else
        m_Listener->OnAck(TransferNoReply);
}

int CProgDump::DoTransmit(Kivra::CBitStreamO& stream)
{
    return CProgDumpBase::Transmit(stream);
}
} // namespace Protocol::ProgDump
