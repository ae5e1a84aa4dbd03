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
    std::uint32_t length = 0;
    // Null when the program was too long for the shared buffer: then none of
    // it was kept, and length is longer than any program a send carries.
    const std::uint8_t* data = nullptr;
};
} // namespace Protocol::ProgDump
