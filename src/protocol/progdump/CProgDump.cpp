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

} // namespace

CProgDump::CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener, CInstrumentRecord& record,
                     const TransmitTiming& timing)
    : CTransmitBase(timing), CProgDumpBase(port, kDataBufferSize, kFieldMask, kVersion),
      m_Listener(listener), m_Record(record)
{
    if (port)
        port->Attach(this);
}

CProgDump::~CProgDump()
{
    if (m_Waiting)
    {
        const auto now = CInstrumentRecord::Clock::now();
        // The held answer may as well have been this request's: it settles
        // the owed one, and this request is owed too.
        if (m_Waiting->held)
        {
            if (const auto owed = OldestOwed(*m_Waiting->held, m_Record, now))
                m_Record.Settle(*owed, *m_Waiting->held, now);
        }
        m_Record.Owe(m_Waiting->request, GetRequestTime());
    }
    if (GetPort())
        GetPort()->Detach(this);
}

template <class Query> TransferStatus CProgDump::Request(Awaiting awaiting, int bank, int program)
{
    if (m_Waiting)
        return TransferBusy;
    Query query(this);
    query.location = static_cast<std::uint8_t>(bank | kLocationBase);
    query.program = static_cast<std::uint8_t>(program);
    CTransmitBase::Transmit(query);
    // Only now: the answer is dispatched later, on this same thread.
    Await({awaiting, query.location, query.program});
    return TransferSuccess;
}

template <class Data>
TransferStatus CProgDump::Send(Awaiting awaiting, const std::uint8_t* data, int length, int extra,
                               int bank, int program)
{
    if (m_Waiting)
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
    Await({awaiting, message.location, message.program});
    return TransferSuccess;
}

void CProgDump::Await(const ProgDumpRequest& request)
{
    m_Waiting = WaitingRequest{request};
    m_Record.Requested();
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

template <class Data> void CProgDump::OnProgram(AnswerKind kind, const Data& message)
{
    ProgramData program;
    program.bank = message.location;
    program.program = message.program;
    program.extra = message.extra;
    program.length = message.length;
    program.data = message.data;
    program.announced = message.announced;
    program.cutShort = message.cutShort;
    OnAnswer({kind, message.location, message.program, ProgDumpSuccess, message.cutShort},
             &program);
}

void CProgDump::OnDtaPerfFile(const Kivra::Protocol::ProgDump::CDtaPerf_File& message)
{
    OnProgram(AnswerKind::KitProgram, message);
}

void CProgDump::OnDtaPatchFile(const Kivra::Protocol::ProgDump::CDtaPatch_File& message)
{
    OnProgram(AnswerKind::DrumProgram, message);
}

void CProgDump::OnAckPerfFile(const Kivra::Protocol::ProgDump::CAckPerf_File& message)
{
    OnAnswer({AnswerKind::KitAck, message.first, message.second, ProgDumpStatus(message.status)},
             nullptr);
}

void CProgDump::OnAckPatchFile(const Kivra::Protocol::ProgDump::CAckPatch_File& message)
{
    OnAnswer({AnswerKind::DrumAck, message.first, message.second, ProgDumpStatus(message.status)},
             nullptr);
}

bool CProgDump::ReceivedAfterRequest() const
{
    const auto received = GetPort() ? GetPort()->GetReceiveTime() : std::nullopt;
    return !received || *received >= GetRequestTime();
}

void CProgDump::OnAnswer(const ProgDumpAnswer& received, const ProgramData* program)
{
    ProgDumpAnswer answer = received;
    answer.early = m_Waiting && !ReceivedAfterRequest();
    const auto now = CInstrumentRecord::Clock::now();
    const WaitingRequest* waiting = m_Waiting ? &*m_Waiting : nullptr;
    const Verdict verdict = JudgeAnswer(answer, waiting, m_Record, now);
    RecordVerdict(m_Record, verdict, answer, waiting, now);
    switch (verdict.action)
    {
    case Verdict::Ignore:
        if (verdict.takeHeld)
            TakeHeld();
        break;
    case Verdict::Hold:
        m_Waiting->held = answer;
        if (program)
        {
            HeldProgram& held = m_HeldProgram.emplace(HeldProgram{*program, {}});
            held.bytes.assign(program->data, program->data + program->length);
        }
        break;
    case Verdict::Take:
        Take(answer, program);
        break;
    }
}

void CProgDump::Take(const ProgDumpAnswer& answer, const ProgramData* program)
{
    const Awaiting awaiting = m_Waiting->request.awaiting;
    StopTimeout();
    m_Waiting.reset();
    m_HeldProgram.reset();
    // Idle before the listener hears of it: it may send the next request.
    if (program)
    {
        m_Listener->OnData(TransferSuccess, program);
        return;
    }
    if (!Refuses(answer, awaiting))
    {
        m_Listener->OnAck(TransferSuccess);
        return;
    }
    // A success status to a query sends no program.
    m_LastError = IsQuery(awaiting) && answer.status == ProgDumpSuccess
                      ? wxString("The drum sent an acknowledgement instead of the program")
                      : GetProgDumpStatusText(answer.status);
    m_Listener->OnAck(TransferError);
}

// The held answer is taken for the waiting request as if it had just come.
void CProgDump::TakeHeld()
{
    const ProgDumpAnswer held = *m_Waiting->held;
    m_Record.Taken(held, m_Waiting->request);
    if (!IsProgram(held.kind))
    {
        Take(held, nullptr);
        return;
    }
    // Out of the member, which Take clears.
    const HeldProgram kept = std::move(*m_HeldProgram);
    ProgramData program = kept.record;
    if (!kept.bytes.empty())
        program.data = kept.bytes.data();
    Take(held, &program);
}

void CProgDump::OnTimeout()
{
    // An answer held for the request is taken at its time-out: its request
    // had no other, and it says nothing of the instrument's trust.
    if (m_Waiting && m_Waiting->held)
    {
        TakeHeld();
        return;
    }
    m_LastError = "No reply from drum";
    m_Record.TimedOut();
    if (m_Waiting)
        m_Waiting->timedOut = true;
    // The request still waits: the late answer is still taken, and until it
    // comes every request is refused as busy.
    if (m_Waiting && IsQuery(m_Waiting->request.awaiting))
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
