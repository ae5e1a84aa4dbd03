#pragma once

#include <cstdint>

namespace Protocol::ProgDump
{
// What a program-dump handler waits for.
enum class Awaiting : std::uint8_t
{
    Nothing,
    KitData,
    KitAck, // of a sent kit program
    DrumData,
    DrumAck // of a sent drum program
};

// What a request asked for: the kind of answer it awaits and the location
// and program byte it named. An answer is told apart by them.
struct ProgDumpRequest
{
    Awaiting awaiting = Awaiting::Nothing;
    std::uint8_t location = 0;
    std::uint8_t program = 0;
};

// A request for a program, whose answer is the program or an acknowledgement.
inline bool IsQuery(Awaiting awaiting)
{
    return awaiting == Awaiting::KitData || awaiting == Awaiting::DrumData;
}
} // namespace Protocol::ProgDump
