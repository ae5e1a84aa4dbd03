#pragma once

#include "protocol/progdump/CInstrumentRecord.h"
#include "protocol/progdump/ProgDumpAnswer.h"
#include "protocol/progdump/ProgDumpRequest.h"

#include <cstddef>
#include <optional>

namespace Protocol::ProgDump
{
// The request a handler waits for, and what it has done with the answers so far.
struct WaitingRequest
{
    ProgDumpRequest request;
    // Its time-out came and nothing was held: its late answer is still taken.
    bool timedOut = false;
    // An answer that could be this request's or one owed to a request of a
    // handler that is gone, kept back until it is known which.
    std::optional<ProgDumpAnswer> held = std::nullopt;
};

// What to do with an answer.
struct Verdict
{
    enum Action
    {
        Ignore,
        Hold, // keep it as the waiting request's held answer
        Take  // it ends the waiting request, well or not
    };
    Action action = Ignore;
    // The owed answer (its index in the record) settled by this answer, or,
    // with `byHeld`, by the held one as the request ends.
    std::optional<std::size_t> settles;
    bool byHeld = false;
    // Once `settles` is settled, the held answer can be no owed answer any
    // more: it is taken at once.
    bool takeHeld = false;
    // Ignored though it would have ended the request well, for naming
    // another slot or location than the request: see CByteEcho.
    bool ignoredSlot = false;
    bool ignoredLocation = false;
};

// Whether the answer can be the request's: its kind answers the request's,
// and each byte its kind is trusted to name, in answers to such requests,
// is the request's.
bool CanAnswer(const ProgDumpAnswer& answer, const ProgDumpRequest& request,
               const CInstrumentRecord& record);

// The oldest request still owed an answer, at `now`, that the answer can be
// the answer of; none when it can be no owed one. `except` is left out.
std::optional<std::size_t> OldestOwed(const ProgDumpAnswer& answer, const CInstrumentRecord& record,
                                      CInstrumentRecord::Clock::time_point now,
                                      std::optional<std::size_t> except = std::nullopt);

// Decides what an answer of the instrument is, from what it names, the
// request waiting for an answer (none while the handler is idle) and what
// the record knows; the one place that decides which answer is taken.
//
// An answer that can be one owed to a gone handler's request is never
// taken for the waiting request while that request could still get its
// own: it is ignored when it cannot be the waiting request's, and held
// when it can be both, until the next answer that can be the waiting
// request's comes (then taken for it, the held one settling the owed
// answer) or the time-out does (then the held one is taken). A refusal
// that can be the waiting request's fails it whatever else it could be.
[[nodiscard]] Verdict JudgeAnswer(const ProgDumpAnswer& answer, const WaitingRequest* waiting,
                                  const CInstrumentRecord& record,
                                  CInstrumentRecord::Clock::time_point now);

// Makes the record learn what the verdict says of the answer: the owed
// answer settled, the bytes learned from the answer taken, the answer
// ignored. A held answer taken later is learned with CInstrumentRecord::Taken.
void RecordVerdict(CInstrumentRecord& record, const Verdict& verdict, const ProgDumpAnswer& answer,
                   const WaitingRequest* waiting, CInstrumentRecord::Clock::time_point now);
} // namespace Protocol::ProgDump
