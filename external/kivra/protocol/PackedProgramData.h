#pragma once

#include <cstdint>

namespace Kivra
{
class CBitStreamI;
class CBitStreamO;
} // namespace Kivra

namespace Kivra::Protocol::ProgDump
{

// How program bytes are packed into MIDI data bytes, eight data bits at a time,
// seven to a MIDI byte. Padded completes the last MIDI byte with zero bits.
// Legacy drops the bits of an incomplete last MIDI byte (the checksum written
// next takes its place), so a length that is not a multiple of 7 loses the
// low bits of its last byte; older instruments speak it.
enum class EDataLayout
{
    Legacy,
    Padded,
};

// MIDI bytes that length program bytes take: up to 8/7 of the length, which
// can pass 32 bits.
uint64_t PackedLength(uint32_t length, EDataLayout layout);
// Program bytes carried by count MIDI bytes. False for a legacy count with
// count mod 8 = 7, which no legacy writer produces and whose reading would
// run into the trailer.
bool UnpackedLength(uint32_t count, EDataLayout layout, uint32_t& length);

void WritePackedData(CBitStreamO& stream, const uint8_t* data, uint32_t length, EDataLayout layout);
// Unpacks count MIDI bytes into buffer, which must hold UnpackedLength bytes;
// returns that length. The legacy layout also reads the top bits of the byte
// after the count bytes.
uint32_t ReadPackedData(CBitStreamI& stream, uint8_t* buffer, uint32_t count, EDataLayout layout);

} // namespace Kivra::Protocol::ProgDump
