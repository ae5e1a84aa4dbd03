#include "protocol/progdump/CProgDump.h"

#include "kivra/port/CPortBase.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include <utility>

namespace Protocol::ProgDump
{
namespace
{
constexpr int kDataBufferSize = 300;
// A program that did not fit the buffer arrives without data; the size it
// announced must then be one that no send carries, so that it is refused as
// such.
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
    program.announced = message.announced;
    program.cutShort = message.cutShort;
    return program;
}

// Where an acknowledgement answering a request that awaits `awaiting` is
// learned: the kinds of acknowledgement in the order of the waiting states.
std::size_t AckKind(Awaiting awaiting)
{
    return std::size_t(awaiting) - std::size_t(Awaiting::KitData);
}

// Where the location byte of program data is learned: after the four kinds
// of acknowledgement.
std::size_t DataKind(Awaiting awaiting)
{
    return awaiting == Awaiting::KitData ? 4 : 5;
}
} // namespace

CProgDump::CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener,
                     const TransmitTiming& timing, UnansweredSlot* unanswered)
    : CTransmitBase(timing), CProgDumpBase(port, kDataBufferSize, kFieldMask, kVersion),
      m_Listener(listener), m_Unanswered(unanswered)
{
    if (m_Unanswered)
        m_LeftOver = std::exchange(*m_Unanswered, std::nullopt);
    if (port)
        port->Attach(this);
}

CProgDump::~CProgDump()
{
    // The newer request first: an older one's answer that has not come by
    // now is not likely to come at all.
    if (m_Unanswered && m_State != Awaiting::Nothing)
        *m_Unanswered = UnansweredRequest{m_State, m_RequestedLocation, m_Requested};
    else if (m_Unanswered)
        *m_Unanswered = m_LeftOver;
    if (GetPort())
        GetPort()->Detach(this);
}

template <class Query> TransferStatus CProgDump::Request(Awaiting awaiting, int bank, int program)
{
    if (m_State != Awaiting::Nothing)
        return TransferBusy;
    Query query(this);
    query.location = static_cast<std::uint8_t>(bank | kLocationBase);
    query.program = static_cast<std::uint8_t>(program);
    CTransmitBase::Transmit(query);
    // Only now: the answer is dispatched later, on this same thread.
    Await(awaiting, query.location, query.program);
    return TransferSuccess;
}

template <class Data>
TransferStatus CProgDump::Send(Awaiting awaiting, const std::uint8_t* data, int length, int extra,
                               int bank, int program)
{
    if (m_State != Awaiting::Nothing)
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
    Await(awaiting, message.location, message.program);
    return TransferSuccess;
}

void CProgDump::Await(Awaiting awaiting, std::uint8_t location, std::uint8_t program)
{
    m_State = awaiting;
    m_RequestedLocation = location;
    m_Requested = program;
    for (CByteEcho& echo : m_AckProgram)
        echo.Requested();
    for (CByteEcho& echo : m_Location)
        echo.Requested();
}

TransferStatus CProgDump::RequestPerfFile(int bank, int program)
{
    return Request<Kivra::Protocol::ProgDump::CQryPerf_File>(Awaiting::KitData, bank, program);
}

TransferStatus CProgDump::RequestPatchFile(int bank, int program)
{
    return Request<Kivra::Protocol::ProgDump::CQryPatch_File>(Awaiting::DrumData, bank, program);
}

TransferStatus CProgDump::SendPerfFile(const std::uint8_t* data, int length, int extra, int bank,
                                       int program)
{
    return Send<Kivra::Protocol::ProgDump::CDtaPerf_File>(Awaiting::KitAck, data, length, extra,
                                                          bank, program);
}

TransferStatus CProgDump::SendPatchFile(const std::uint8_t* data, int length, int extra, int bank,
                                        int program)
{
    return Send<Kivra::Protocol::ProgDump::CDtaPatch_File>(Awaiting::DrumAck, data, length, extra,
                                                           bank, program);
}

void CProgDump::OnDtaPerfFile(const Kivra::Protocol::ProgDump::CDtaPerf_File& message)
{
    OnProgram(Awaiting::KitData, Record(message));
}

void CProgDump::OnDtaPatchFile(const Kivra::Protocol::ProgDump::CDtaPatch_File& message)
{
    OnProgram(Awaiting::DrumData, Record(message));
}

void CProgDump::OnAckPerfFile(const Kivra::Protocol::ProgDump::CAckPerf_File& message)
{
    OnAcknowledge(Awaiting::KitData, Awaiting::KitAck, ProgDumpStatus(message.status),
                  message.first, message.second);
}

void CProgDump::OnAckPatchFile(const Kivra::Protocol::ProgDump::CAckPatch_File& message)
{
    OnAcknowledge(Awaiting::DrumData, Awaiting::DrumAck, ProgDumpStatus(message.status),
                  message.first, message.second);
}

bool CProgDump::ReceivedAfterRequest() const
{
    const auto received = GetPort() ? GetPort()->GetReceiveTime() : std::nullopt;
    return !received || *received >= GetRequestTime();
}

bool CProgDump::IsLeftOver(Awaiting awaitedData, Awaiting awaitedAck, const Answer& answer)
{
    if (!m_LeftOver ||
        (m_LeftOver->awaiting != awaitedData && m_LeftOver->awaiting != awaitedAck) ||
        m_LeftOver->location != answer.location || m_LeftOver->program != answer.program)
        return false;
    // It came: an instrument whose bytes stay at these values loses no more
    // than this one answer.
    m_LeftOver.reset();
    return answer.location != m_RequestedLocation || answer.program != m_Requested;
}

// Whole bytes are compared, bit 7 included.
bool CProgDump::Answers(CByteEcho* slot, CByteEcho& location, const Answer& answer)
{
    const bool ownSlot = answer.program == m_Requested;
    const bool ownLocation = answer.location == m_RequestedLocation;
    // A refusal ends the request whatever it names.
    if (answer.good || answer.data)
    {
        const bool otherSlot = !ownSlot && (!slot || slot->Trusted());
        const bool otherLocation = !ownLocation && location.Trusted();
        if (answer.good && otherSlot && slot)
            slot->IgnoredWell();
        if (answer.good && otherLocation)
            location.IgnoredWell();
        if (otherSlot || otherLocation)
            return false;
    }
    // Program data cut short teaches nothing: its header came unchecked.
    if (answer.good || !answer.data)
    {
        if (slot)
            slot->Taken(ownSlot, answer.program);
        location.Taken(ownLocation, answer.location);
    }
    return true;
}

void CProgDump::EndRequest()
{
    StopTimeout();
    m_State = Awaiting::Nothing;
}

// An answer that was not awaited leaves the running time-out alone, so the
// awaited one still ends in an answer or a time-out.
void CProgDump::OnProgram(Awaiting awaited, const ProgramData& program)
{
    // Program data cut short can only end the request as a failure.
    const Answer answer{std::uint8_t(program.bank), std::uint8_t(program.program),
                        !program.cutShort, true};
    if (IsLeftOver(awaited, awaited, answer) || m_State != awaited || !ReceivedAfterRequest() ||
        !Answers(nullptr, m_Location[DataKind(awaited)], answer))
        return;
    EndRequest();
    m_Listener->OnData(TransferSuccess, &program);
}

void CProgDump::OnAcknowledge(Awaiting awaitedData, Awaiting awaitedAck, ProgDumpStatus status,
                              std::uint8_t location, std::uint8_t program)
{
    const bool query = m_State == awaitedData;
    // An empty slot ends a query well, success a sent program.
    const Answer answer{location, program, status == (query ? ProgDumpNoFile : ProgDumpSuccess),
                        false};
    if (IsLeftOver(awaitedData, awaitedAck, answer) || (!query && m_State != awaitedAck) ||
        !ReceivedAfterRequest())
        return;
    const std::size_t kind = AckKind(m_State);
    if (!Answers(&m_AckProgram[kind], m_Location[kind], answer))
        return;
    EndRequest();
    if (answer.good)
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
    for (CByteEcho& echo : m_AckProgram)
        echo.TimedOut();
    for (CByteEcho& echo : m_Location)
        echo.TimedOut();
    // The state stays: the late answer is still taken, and until it comes
    // every request is refused as busy.
    if (m_State == Awaiting::KitData || m_State == Awaiting::DrumData)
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
