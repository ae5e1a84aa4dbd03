#pragma once

#include <array>
#include <cstdint>

namespace Kivra::CRC
{

// Byte-wise lookup tables of CRC-16/CCITT-FALSE (polynomial 0x1021, MSB first)
// and of CRC-32/ISO-HDLC (reflected polynomial 0xEDB88320). They are computed
// by the compiler, so they are complete before any static initialiser runs.
extern const std::array<uint16_t, 256> CRC16Table;
extern const std::array<uint32_t, 256> CRC32Table;

} // namespace Kivra::CRC
