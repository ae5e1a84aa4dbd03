/*
 * Tests how CInstrumentRecord bounds its owed and settled answers, and when it forgets what it
 * learned. Known builds a record in which kit acknowledgements have named their own slot for slots
 * 0 and 1, and which owes one answer. Knows checks both of these facts. Each test then changes the
 * record and checks what is left.
 */
#include "protocol/progdump/CInstrumentRecord.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace Protocol::ProgDump;
using Clock = CInstrumentRecord::Clock;
using std::chrono::seconds;

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(2);

ProgDumpRequest Send(int slot)
{
    // A kit acknowledgement awaited for location 0x40, with the slot as its program byte.
    return {Awaiting::KitAck, 0x40, std::uint8_t(slot)};
}

// The record of an instrument whose acknowledgements named their own slot
// twice in a row, and which owes one answer.
CInstrumentRecord Known()
{
    CInstrumentRecord record;
    for (int slot : {0, 1})
    {
        record.Requested();
        record.Taken({AnswerKind::KitAck, 0x40, std::uint8_t(slot)}, Send(slot));
    }
    record.Owe(Send(2), kStart);
    return record;
}

bool Knows(const CInstrumentRecord& record)
{
    return record.SlotEcho(AnswerKind::KitAck, Awaiting::KitAck)->Trusted() &&
           record.GetOwed().size() == 1;
}

// Sixteen owed answers and sixteen settled ones at the most, the oldest
// going first; a settled one counts for a minute.
TEST(CInstrumentRecord, KeepsTheLastSixteenOwedAndSettledAnswers)
{
    CInstrumentRecord record;
    for (int slot = 0; slot < 20; ++slot)
        record.Owe(Send(slot), kStart + seconds(slot));
    ASSERT_EQ(record.GetOwed().size(), CInstrumentRecord::kMostOwed);
    // Of twenty owed answers, the first four (slots 0-3) are pushed out, so slot 4 is the front.
    EXPECT_EQ(record.GetOwed().front().request.program, 4);
    EXPECT_EQ(record.GetOwed().back().request.program, 19);

    record.Settle(1, {AnswerKind::KitAck, 0x40, 5}, kStart + seconds(65));
    // Settling index 1 removes program 5, so program 6 moves up to index 1.
    EXPECT_EQ(record.GetOwed()[1].request.program, 6);
    const ProgDumpAnswer copy{AnswerKind::KitAck, 0x40, 5};
    EXPECT_TRUE(record.SettledLately(copy, kStart + seconds(124)));
    // Settled at 65 s, it counts until 125 s, with 125 itself excluded.
    EXPECT_FALSE(record.SettledLately(copy, kStart + seconds(125)));
    // A different location, program byte or kind does not match.
    EXPECT_FALSE(record.SettledLately({AnswerKind::KitAck, 0x41, 5}, kStart + seconds(66)));
    EXPECT_FALSE(record.SettledLately({AnswerKind::KitAck, 0x40, 6}, kStart + seconds(66)));
    EXPECT_FALSE(record.SettledLately({AnswerKind::DrumAck, 0x40, 5}, kStart + seconds(66)));

    // Settling the fifteen answers still owed makes sixteen settled, the copy among them.
    for (int settled = 0; settled < 15; ++settled)
        record.Settle(0, {AnswerKind::KitAck, 0x40, 100}, kStart + seconds(66));
    EXPECT_TRUE(record.GetOwed().empty());
    EXPECT_TRUE(record.SettledLately(copy, kStart + seconds(66)));
    record.Owe(Send(20), kStart + seconds(66));
    // A seventeenth settled answer pushes out the oldest, which is the copy.
    record.Settle(0, {AnswerKind::KitAck, 0x40, 100}, kStart + seconds(67));
    EXPECT_FALSE(record.SettledLately(copy, kStart + seconds(67)));
}

// Another instrument on the same ports shows itself by its version.
TEST(CInstrumentRecord, IsForgottenForAnotherVersionOrOtherPorts)
{
    CInstrumentRecord record = Known();
    record.Handshaken(130);
    record.Handshaken(130);
    EXPECT_TRUE(Knows(record));
    record.Handshaken(129);
    // A different version forgets the learned echo as well as the owed answer.
    EXPECT_FALSE(Knows(record));
    EXPECT_TRUE(record.GetOwed().empty());

    record = Known();
    record.Handshaken(129);
    EXPECT_TRUE(Knows(record)) << "nothing to compare the first version with";
    record.Forget();
    EXPECT_FALSE(Knows(record));
}
} // namespace
