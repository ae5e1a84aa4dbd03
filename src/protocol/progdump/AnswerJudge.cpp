#include "protocol/progdump/AnswerJudge.h"

namespace Protocol::ProgDump
{
namespace
{
// The rules of an instrument that owes no answer: an answer that its
// trusted bytes show to be another request's is ignored, unless it fails the
// request whatever it names (program data naming another program is never
// the request's, whatever it says).
Verdict ByWhatItNames(const ProgDumpAnswer& answer, const ProgDumpRequest& request,
                      const CInstrumentRecord& record, CInstrumentRecord::Clock::time_point now)
{
    Verdict verdict;
    if (!KindAnswers(answer.kind, request.awaiting))
        return verdict;
    const bool refuses = Refuses(answer, request.awaiting);
    if (refuses && !IsProgram(answer.kind))
    {
        verdict.action = Verdict::Take;
        return verdict;
    }
    const CByteEcho* slot = record.SlotEcho(answer.kind, request.awaiting);
    const bool otherSlot = answer.program != request.program && (!slot || slot->Trusted());
    const bool otherLocation = answer.location != request.location &&
                               record.LocationEcho(answer.kind, request.awaiting).Trusted();
    if (!otherSlot && !otherLocation)
    {
        verdict.action = Verdict::Take;
        return verdict;
    }
    // A second copy of a late answer that settled an owed one says nothing
    // of the trust.
    if (!refuses && !record.SettledLately(answer, now))
    {
        verdict.ignoredSlot = otherSlot && slot;
        verdict.ignoredLocation = otherLocation;
    }
    return verdict;
}
} // namespace

bool CanAnswer(const ProgDumpAnswer& answer, const ProgDumpRequest& request,
               const CInstrumentRecord& record)
{
    if (!KindAnswers(answer.kind, request.awaiting))
        return false;
    const CByteEcho* slot = record.SlotEcho(answer.kind, request.awaiting);
    const bool slotMatches = answer.program == request.program || (slot && !slot->Trusted());
    const bool locationMatches = answer.location == request.location ||
                                 !record.LocationEcho(answer.kind, request.awaiting).Trusted();
    return slotMatches && locationMatches;
}

std::optional<std::size_t> OldestOwed(const ProgDumpAnswer& answer, const CInstrumentRecord& record,
                                      CInstrumentRecord::Clock::time_point now,
                                      std::optional<std::size_t> except)
{
    const auto& owed = record.GetOwed();
    for (std::size_t i = 0; i < owed.size(); ++i)
    {
        if (i != except && now - owed[i].sent < CInstrumentRecord::kOwedFor &&
            CanAnswer(answer, owed[i].request, record))
            return i;
    }
    return std::nullopt;
}

Verdict JudgeAnswer(const ProgDumpAnswer& answer, const WaitingRequest* waiting,
                    const CInstrumentRecord& record, CInstrumentRecord::Clock::time_point now)
{
    const std::optional<std::size_t> owed = OldestOwed(answer, record, now);
    const bool canBeWaiting =
        waiting && !answer.early && CanAnswer(answer, waiting->request, record);
    Verdict verdict;
    if (!canBeWaiting && owed)
    {
        // It can only be the owed one.
        verdict.settles = owed;
        verdict.takeHeld =
            waiting && waiting->held && !OldestOwed(*waiting->held, record, now, owed).has_value();
        return verdict;
    }
    if (!waiting || answer.early)
        return verdict;
    if (waiting->held)
    {
        // Whatever ends the request now, the held answer was the owed one.
        verdict = ByWhatItNames(answer, waiting->request, record, now);
        if (verdict.action == Verdict::Take)
        {
            verdict.settles = OldestOwed(*waiting->held, record, now);
            verdict.byHeld = true;
        }
        return verdict;
    }
    if (canBeWaiting && owed && Refuses(answer, waiting->request.awaiting))
    {
        verdict.action = Verdict::Take;
        verdict.settles = owed;
        return verdict;
    }
    // Once its time-out has come, the waiting request takes its late answer.
    if (canBeWaiting && owed && !waiting->timedOut)
    {
        verdict.action = Verdict::Hold;
        return verdict;
    }
    return ByWhatItNames(answer, waiting->request, record, now);
}

void RecordVerdict(CInstrumentRecord& record, const Verdict& verdict, const ProgDumpAnswer& answer,
                   const WaitingRequest* waiting, CInstrumentRecord::Clock::time_point now)
{
    if (verdict.settles)
        record.Settle(*verdict.settles, verdict.byHeld ? *waiting->held : answer, now);
    if (verdict.action == Verdict::Take)
        record.Taken(answer, waiting->request);
    if (verdict.ignoredSlot || verdict.ignoredLocation)
        record.IgnoredWell(answer, waiting->request, verdict.ignoredSlot, verdict.ignoredLocation);
}
} // namespace Protocol::ProgDump
