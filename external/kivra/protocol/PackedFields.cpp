/*
 * Moves integers between a byte stream and the seven-bit packing, through a MIDI stream view over
 * the same stream. Each packed call opens a fresh view at the current position and handles the
 * value bits and then the fill bits that complete the last seven-bit byte. Afterwards it moves the
 * outer stream past exactly the bytes the view used, so the outer position always ends on a byte
 * boundary.
 */
#include "kivra/protocol/PackedFields.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/bitstream/CMIDIStreamI.h"
#include "kivra/bitstream/CMIDIStreamO.h"

namespace Kivra::Protocol::Ctrl
{

uint32_t ReadPackedBits(CBitStreamI& stream, uint32_t bits)
{
    const uint32_t start = stream.GetPos();
    CMIDIStreamI view(stream);
    const uint32_t value = view.ReadBits(bits);
    // Example: 16 bits leave 16 mod 7 = 2, so five fill bits bring the total to 21 bits, three
    // MIDI bytes.
    while (bits % 7 != 0)
    {
        view.ReadBit();
        ++bits;
    }
    // The position is recomputed from the start and the view's byte count, so it ends right after
    // the last MIDI byte used.
    stream.SetPos(start + 8 * view.BytesUsed());
    return value;
}

void WritePackedBits(CBitStreamO& stream, uint32_t value, uint32_t bits)
{
    const uint32_t start = stream.GetPos();
    CMIDIStreamO view(stream);
    view.WriteBits(value, bits);
    while (bits % 7 != 0)
    {
        view.WriteBit(false);
        ++bits;
    }
    stream.SetPos(start + 8 * view.BytesUsed());
}

uint16_t ReadPacked16(CBitStreamI& stream)
{
    return static_cast<uint16_t>(ReadPackedBits(stream, 16));
}

uint32_t ReadPacked32(CBitStreamI& stream)
{
    return ReadPackedBits(stream, 32);
}

void WritePacked16(CBitStreamO& stream, uint16_t value)
{
    WritePackedBits(stream, value, 16);
}

void WritePacked32(CBitStreamO& stream, uint32_t value)
{
    WritePackedBits(stream, value, 32);
}

uint16_t ReadField16(CBitStreamI& stream, bool sevenBit)
{
    return sevenBit ? ReadPacked16(stream) : stream.Read16();
}

uint32_t ReadField32(CBitStreamI& stream, bool sevenBit)
{
    return sevenBit ? ReadPacked32(stream) : stream.Read32();
}

void WriteField16(CBitStreamO& stream, uint16_t value, bool sevenBit)
{
    if (sevenBit)
        WritePacked16(stream, value);
    else
        stream.Write16(value);
}

void WriteField32(CBitStreamO& stream, uint32_t value, bool sevenBit)
{
    if (sevenBit)
        WritePacked32(stream, value);
    else
        stream.Write32(value);
}

} // namespace Kivra::Protocol::Ctrl
