#pragma once

#include <cstdint>
#include <optional>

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

// A request whose answer had not come when its handler went. The answer may
// still arrive on the same MIDI connection, while the next handler there
// waits for another request: what that request awaited, and the location
// and program byte it named, tell it apart.
struct UnansweredRequest
{
    Awaiting awaiting = Awaiting::Nothing;
    std::uint8_t location = 0;
    std::uint8_t program = 0;
};

// Kept with the MIDI connection from one handler to the next; empty when the
// last one left nothing unanswered.
using UnansweredSlot = std::optional<UnansweredRequest>;
} // namespace Protocol::ProgDump
