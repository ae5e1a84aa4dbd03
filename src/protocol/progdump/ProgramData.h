#pragma once

#include <cstdint>

namespace Protocol::ProgDump
{
// One received program, valid only during IProgDump::OnData: the data points
// into the program-dump protocol's shared buffer, which the next data
// message overwrites.
struct ProgramData
{
    std::int32_t bank = 0;    // location byte as the instrument sent it
    std::int32_t program = 0; // program byte
    std::int32_t extra = 0;   // kept with the program and sent back with it
    // The number of bytes at data: the whole program, or 0 when none of it
    // was kept (it was too long to receive).
    std::uint32_t length = 0;
    // Never null, so that copying length bytes from it is always safe.
    const std::uint8_t* data = &kNone;
    // The program's size as its message announced it: length, or more when
    // the program was too long for the shared buffer. For a program cut
    // short, only what arrived.
    std::uint32_t announced = 0;
    // The program's message was longer than the MIDI input takes at once;
    // only its beginning arrived, and the program is longer than announced.
    bool cutShort = false;

private:
    static constexpr std::uint8_t kNone = 0;
};
} // namespace Protocol::ProgDump
