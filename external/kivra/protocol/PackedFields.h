#pragma once

#include <cstdint>

namespace Kivra
{
class CBitStreamI;
class CBitStreamO;
} // namespace Kivra

namespace Kivra::Protocol::Ctrl
{

// Multi-byte fields in the 7-bit encoding: the value's bits, most significant
// first, seven to a MIDI data byte, the last byte completed with zero bits.
// A 16-bit field takes 3 bytes, a 32-bit field 5, a 7-bit value one. The
// fill bits are not examined when reading.
uint32_t ReadPackedBits(CBitStreamI& stream, uint32_t bits);
void WritePackedBits(CBitStreamO& stream, uint32_t value, uint32_t bits);
uint16_t ReadPacked16(CBitStreamI& stream);
uint32_t ReadPacked32(CBitStreamI& stream);
void WritePacked16(CBitStreamO& stream, uint16_t value);
void WritePacked32(CBitStreamO& stream, uint32_t value);

// A field in the 7-bit encoding when sevenBit is set, else big-endian bytes.
uint16_t ReadField16(CBitStreamI& stream, bool sevenBit);
uint32_t ReadField32(CBitStreamI& stream, bool sevenBit);
void WriteField16(CBitStreamO& stream, uint16_t value, bool sevenBit);
void WriteField32(CBitStreamO& stream, uint32_t value, bool sevenBit);
constexpr uint32_t Field16Size(bool sevenBit)
{
    return sevenBit ? 3 : 2;
}
constexpr uint32_t Field32Size(bool sevenBit)
{
    return sevenBit ? 5 : 4;
}

} // namespace Kivra::Protocol::Ctrl
