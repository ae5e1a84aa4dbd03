/*
 * Table-tests JudgeAnswer, which decides for a program-dump answer whether to ignore it, hold it
 * or take it for the waiting request, and whether it settles an answer still owed to an earlier
 * request. Each row builds a CInstrumentRecord in three steps: copies of answers already settled,
 * a replayed history that teaches the record which slot and location bytes can be trusted, then
 * owed requests of a chosen age. Replay passes past answers through JudgeAnswer and RecordVerdict,
 * as the handler does, and marks a time-out when none was taken. The Verdict equality and printer
 * make a failing row readable.
 */
#include "protocol/progdump/AnswerJudge.h"
#include "protocol/progdump/CInstrumentRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Protocol::ProgDump
{
// For the failure messages of the tables below.
bool operator==(const Verdict& a, const Verdict& b)
{
    // Compares every field, so a verdict that differs only in one flag fails its row.
    return a.action == b.action && a.settles == b.settles && a.byHeld == b.byHeld &&
           a.takeHeld == b.takeHeld && a.ignoredSlot == b.ignoredSlot &&
           a.ignoredLocation == b.ignoredLocation;
}

std::ostream& operator<<(std::ostream& out, const Verdict& verdict)
{
    // The names are indexed by action, so they follow the order of Verdict::Action's values.
    static const char* const actions[] = {"ignore", "hold", "take"};
    out << actions[verdict.action];
    // settles is printed only when set, as the index of the owed answer, oldest first.
    if (verdict.settles)
        out << ", settles " << *verdict.settles << (verdict.byHeld ? " by the held one" : "");
    if (verdict.takeHeld)
        out << ", takes the held one";
    if (verdict.ignoredSlot)
        out << ", ignored for the slot";
    if (verdict.ignoredLocation)
        out << ", ignored for the location";
    return out;
}
} // namespace Protocol::ProgDump

namespace
{
using namespace Protocol::ProgDump;
using Clock = CInstrumentRecord::Clock;
using std::chrono::seconds;

// Requests for a slot of bank 0 (location 0x40), 1 (0x41) and so on.
ProgDumpRequest GetKit(int bank, int slot)
{
    // Location is 0x40 plus the bank, so GetKit(1, 3) asks for slot 3 at 0x41.
    return {Awaiting::KitData, std::uint8_t(0x40 + bank), std::uint8_t(slot)};
}

ProgDumpRequest SendKit(int bank, int slot)
{
    return {Awaiting::KitAck, std::uint8_t(0x40 + bank), std::uint8_t(slot)};
}

ProgDumpRequest SendDrum(int bank, int slot)
{
    return {Awaiting::DrumAck, std::uint8_t(0x40 + bank), std::uint8_t(slot)};
}

// Answers naming a slot of a bank.
ProgDumpAnswer Ack(int bank, int slot, ProgDumpStatus status = ProgDumpSuccess)
{
    // status defaults to success; Empty passes ProgDumpNoFile, refusals pass ProgDumpProtected or
    // ProgDumpWriteError.
    return {AnswerKind::KitAck, std::uint8_t(0x40 + bank), std::uint8_t(slot), status};
}

ProgDumpAnswer Empty(int bank, int slot)
{
    return Ack(bank, slot, ProgDumpNoFile);
}

ProgDumpAnswer Program(int bank, int slot)
{
    return {AnswerKind::KitProgram, std::uint8_t(0x40 + bank), std::uint8_t(slot)};
}

ProgDumpAnswer Early(ProgDumpAnswer answer)
{
    // The rows show an early answer is ignored by the waiting request yet may still settle an owed
    // one.
    answer.early = true;
    return answer;
}

// One request of the past and the answers that came for it, judged as the
// handler judges them; then its time-out, when no answer was taken.
struct Exchange
{
    ProgDumpRequest request;
    std::vector<ProgDumpAnswer> answers;
};

// Requests of the past answered by answers naming their own slots, of two
// slots in one bank, or of two slots in two banks: the slot (and location)
// byte of such answers is trusted.
const std::vector<Exchange> kSlotsNamed = {{SendKit(0, 0), {Ack(0, 0)}},
                                           {SendKit(0, 1), {Ack(0, 1)}}};
// Two exchanges in two banks make location bytes trusted; kProgramBanksNamed teaches the same for
// programs alone, which the rows show stays apart from acknowledgements.
const std::vector<Exchange> kBanksNamed = {{SendKit(0, 0), {Ack(0, 0)}},
                                           {SendKit(1, 1), {Ack(1, 1)}}};
const std::vector<Exchange> kProgramBanksNamed = {{GetKit(0, 0), {Program(0, 0)}},
                                                  {GetKit(1, 0), {Program(1, 0)}}};

// Two hours past the clock's epoch, so times such as kNow minus 40 seconds still fall after it.
const Clock::time_point kNow = Clock::time_point() + std::chrono::hours(2);

void Replay(CInstrumentRecord& record, const std::vector<Exchange>& past)
{
    for (const Exchange& exchange : past)
    {
        record.Requested();
        // A fresh waiting request, not timed out and holding nothing.
        WaitingRequest waiting{exchange.request, false, std::nullopt};
        bool taken = false;
        for (const ProgDumpAnswer& answer : exchange.answers)
        {
            // Past answers are judged thirty seconds before kNow, older than a row's owed
            // requests, which are ten seconds old by default.
            const Verdict verdict = JudgeAnswer(answer, &waiting, record, kNow - seconds(30));
            RecordVerdict(record, verdict, answer, &waiting, kNow - seconds(30));
            // The first answer taken ends the exchange; later ones are never judged.
            taken = verdict.action == Verdict::Take;
            if (taken)
                break;
        }
        // An exchange with no answer taken counts as a time-out, which the row on a time-out after
        // an ignored answer relies on.
        if (!taken)
            record.TimedOut();
    }
}

// slot and location flag that the answer was ignored because its trusted slot or location byte
// names another request.
Verdict Ignored(bool slot = false, bool location = false)
{
    Verdict verdict;
    verdict.ignoredSlot = slot;
    verdict.ignoredLocation = location;
    return verdict;
}

// With the default action the answer only settles the owed request at that index, and the waiting
// request goes on waiting.
Verdict Settles(std::size_t owed, Verdict::Action action = Verdict::Ignore)
{
    Verdict verdict;
    verdict.action = action;
    verdict.settles = owed;
    return verdict;
}

Verdict Taken()
{
    Verdict verdict;
    verdict.action = Verdict::Take;
    return verdict;
}

Verdict Held()
{
    Verdict verdict;
    verdict.action = Verdict::Hold;
    return verdict;
}

// Take that settles by the held answer: the held one pays the owed request and the new answer
// belongs to the waiting request.
Verdict TakenSettlingByTheHeld(std::size_t owed)
{
    Verdict verdict = Settles(owed, Verdict::Take);
    verdict.byHeld = true;
    return verdict;
}

// The new answer settles the owed request, and the waiting request takes the one it held.
Verdict SettlesAndTakesTheHeld(std::size_t owed)
{
    Verdict verdict = Settles(owed);
    verdict.takeHeld = true;
    return verdict;
}

TEST(JudgeAnswer, DecidesWhatEachAnswerIs)
{
    struct Row
    {
        const char* name;
        std::vector<Exchange> past;
        // Owed answers, oldest first, sent `owedAge` seconds ago.
        std::vector<ProgDumpRequest> owed;
        std::optional<WaitingRequest> waiting;
        ProgDumpAnswer answer;
        Verdict expected;
        // Seconds since the owed requests were sent; Empty(0, 0) is held when owed for 59 s and
        // taken at 60 s.
        int owedAge = 10;
        // Answers that settled owed ones a second ago.
        std::vector<ProgDumpAnswer> settled{};
    };
    // Waiting for an acknowledgement of bank 1 slot 0 (0x41), not timed out, nothing held.
    const WaitingRequest sendB0{SendKit(1, 0), false, std::nullopt};
    // Worked cases: with no history Ack(0, 9) is taken by sendB0 though it names another slot;
    // after kSlotsNamed, Ack(1, 9) is ignored for its slot, yet a refusal with those bytes is
    // taken. An answer that fits both an owed request and the waiting one is held; refusals and
    // cut programs take the waiting request and settle the owed one; of two owed requests
    // SendKit(0, 5) and SendKit(0, 6), Ack(0, 6) settles index 1.
    const Row rows[] = {
        // Nothing owed: what the answer names, by its trusted bytes.
        {"untrusted slot, nothing owed", {}, {}, sendB0, Ack(0, 9), Taken()},
        {"trusted slot", kSlotsNamed, {}, sendB0, Ack(1, 9), Ignored(true)},
        {"trusted slot, a refusal", kSlotsNamed, {}, sendB0, Ack(1, 9, ProgDumpProtected), Taken()},
        {"trusted location", kBanksNamed, {}, sendB0, Ack(2, 0), Ignored(false, true)},
        {"program naming another slot",
         {},
         {},
         WaitingRequest{GetKit(1, 3)},
         Program(1, 4),
         Ignored()},
        {"program of the other type",
         {},
         {},
         WaitingRequest{GetKit(1, 3)},
         {AnswerKind::DrumProgram, 0x41, 3},
         Ignored()},
        {"no request waits", {}, {}, std::nullopt, Ack(1, 0), Ignored()},
        {"received before the request left", {}, {}, sendB0, Early(Ack(1, 0)), Ignored()},
        {"a second copy of a late answer",
         kSlotsNamed,
         {},
         sendB0,
         Ack(0, 9),
         Ignored(),
         10,
         {Ack(0, 9)}},
        {"a copy of another late answer",
         kSlotsNamed,
         {},
         sendB0,
         Ack(0, 9),
         Ignored(true),
         10,
         {Ack(0, 8)}},

        // The same get again after Test: the late answer could be either.
        {"could be either", {}, {GetKit(0, 0)}, WaitingRequest{GetKit(0, 0)}, Empty(0, 0), Held()},
        {"a program that could be either",
         {},
         {GetKit(0, 3)},
         WaitingRequest{GetKit(1, 3)},
         Program(0, 3),
         Held()},
        {"a program of another slot",
         {},
         {GetKit(0, 3)},
         WaitingRequest{GetKit(1, 4)},
         Program(0, 3),
         Settles(0)},
        {"an acknowledgement answers a query", {}, {GetKit(0, 9)}, sendB0, Ack(0, 9), Held()},
        {"owed a drum", {}, {SendDrum(0, 0)}, sendB0, Ack(0, 0), Taken()},
        {"owed by a trusted location", kBanksNamed, {SendKit(2, 5)}, sendB0, Ack(2, 5), Settles(0)},
        {"another location than owed",
         kBanksNamed,
         {SendKit(2, 5)},
         sendB0,
         Ack(3, 5),
         Ignored(true, true)},
        {"owed only: trusted slot", kSlotsNamed, {SendKit(0, 9)}, sendB0, Ack(0, 9), Settles(0)},
        {"owed only: the oldest it can be",
         kSlotsNamed,
         {SendKit(0, 5), SendKit(0, 6)},
         sendB0,
         Ack(0, 6),
         Settles(1)},
        {"owed only: no request waits", {}, {SendKit(0, 9)}, std::nullopt, Ack(0, 9), Settles(0)},
        {"owed only: received before the request left",
         {},
         {SendKit(1, 0)},
         sendB0,
         Early(Ack(1, 0)),
         Settles(0)},
        {"owed only, a refusal",
         kSlotsNamed,
         {SendKit(0, 9)},
         sendB0,
         Ack(0, 9, ProgDumpProtected),
         Settles(0)},
        {"owed for 59 s",
         {},
         {GetKit(0, 0)},
         WaitingRequest{GetKit(0, 0)},
         Empty(0, 0),
         Held(),
         59},
        {"owed for 60 s",
         {},
         {GetKit(0, 0)},
         WaitingRequest{GetKit(0, 0)},
         Empty(0, 0),
         Taken(),
         60},

        // Refusals fail the request whatever else they could be.
        {"a refusal",
         {},
         {SendKit(1, 0)},
         sendB0,
         Ack(1, 0, ProgDumpProtected),
         Settles(0, Verdict::Take)},
        {"success to a query",
         {},
         {GetKit(0, 0)},
         WaitingRequest{GetKit(0, 0)},
         Ack(0, 0),
         Settles(0, Verdict::Take)},
        {"a program cut short",
         {},
         {GetKit(0, 3)},
         WaitingRequest{GetKit(1, 3)},
         []
         {
             // A program cut short fails the waiting request like a refusal and settles the owed
             // one.
             ProgDumpAnswer cut = Program(0, 3);
             cut.cutShort = true;
             return cut;
         }(),
         Settles(0, Verdict::Take)},

        // Its time-out came: the request takes its late answer.
        {"timed out", {}, {SendKit(1, 0)}, WaitingRequest{SendKit(1, 0), true}, Ack(1, 0), Taken()},
        {"timed out, owed only",
         kSlotsNamed,
         {SendKit(0, 9)},
         WaitingRequest{SendKit(1, 0), true},
         Ack(0, 9),
         Settles(0)},

        // With an answer held.
        {"held: the request's own comes",
         {},
         {SendKit(0, 0)},
         WaitingRequest{SendKit(0, 0), false, Ack(0, 0)},
         Ack(0, 0),
         TakenSettlingByTheHeld(0)},
        {"held: a refusal comes",
         {},
         {SendKit(0, 0)},
         WaitingRequest{SendKit(0, 0), false, Ack(0, 0)},
         Ack(0, 0, ProgDumpWriteError),
         TakenSettlingByTheHeld(0)},
        {"held: its owed answer settled by another",
         {},
         {GetKit(0, 9)},
         WaitingRequest{SendKit(0, 0), false, Ack(0, 9)},
         Program(0, 9),
         SettlesAndTakesTheHeld(0)},
        {"held: another owed answer settled",
         {},
         {GetKit(0, 9), SendKit(0, 9)},
         WaitingRequest{SendKit(0, 0), false, Ack(0, 9)},
         Program(0, 9),
         Settles(0)},

        // What was learned of each kind of answer holds for that kind alone.
        {"acknowledgements of a query learn apart from programs",
         kProgramBanksNamed,
         {},
         WaitingRequest{GetKit(1, 4)},
         Empty(0, 4),
         Taken()},
        {"programs learned their location",
         kProgramBanksNamed,
         {},
         WaitingRequest{GetKit(1, 4)},
         Program(0, 4),
         Ignored(false, true)},
        // An answer ignored for its location by a request that then got its
        // own, then a request that timed out: the trust stays.
        {"a new request forgets the ignored location",
         {kBanksNamed[0],
          kBanksNamed[1],
          {SendKit(2, 2), {Ack(3, 2), Ack(2, 2)}},
          {SendKit(3, 3), {}}},
         {},
         WaitingRequest{SendKit(4, 4)},
         Ack(0, 4),
         Ignored(false, true)},
        {"a new request forgets the ignored slot",
         {kSlotsNamed[0],
          kSlotsNamed[1],
          {SendKit(0, 2), {Ack(0, 7), Ack(0, 2)}},
          {SendKit(0, 3), {}}},
         {},
         WaitingRequest{SendKit(0, 4)},
         Ack(0, 9),
         Ignored(true)},
        {"a time-out after an ignored answer drops the trust",
         {kSlotsNamed[0], kSlotsNamed[1], {SendKit(0, 3), {Ack(0, 7)}}},
         {},
         WaitingRequest{SendKit(0, 4)},
         Ack(0, 9),
         Taken()},
        {"a copy of a settled answer drops no trust",
         {kSlotsNamed[0], kSlotsNamed[1], {SendKit(0, 3), {Ack(0, 8)}}},
         {},
         WaitingRequest{SendKit(0, 4)},
         Ack(0, 9),
         Ignored(true),
         10,
         {Ack(0, 8)}},
    };
    for (const Row& row : rows)
    {
        // Names the row in every failure message raised inside this loop.
        SCOPED_TRACE(row.name);
        CInstrumentRecord record;
        for (const ProgDumpAnswer& settled : row.settled)
        {
            // Each settled copy pays a throwaway request at bank 7 slot 49, owed 40 s and settled
            // 31 s before kNow, at index 0 since nothing else is owed then.
            record.Owe(SendKit(7, 49), kNow - seconds(40));
            record.Settle(0, settled, kNow - seconds(31));
        }
        // Settled copies, history and the row's owed requests are entered in that order, each at
        // its own age.
        Replay(record, row.past);
        for (const ProgDumpRequest& owed : row.owed)
            record.Owe(owed, kNow - seconds(row.owedAge));
        // nullptr stands for no request waiting, as the rows with std::nullopt need.
        const WaitingRequest* waiting = row.waiting ? &*row.waiting : nullptr;
        // Judged at kNow: thirty seconds after the history and owedAge after the owed requests.
        EXPECT_EQ(JudgeAnswer(row.answer, waiting, record, kNow), row.expected);
    }
}
} // namespace
