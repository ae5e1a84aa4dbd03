/*
 * Packs program bytes, eight data bits at a time, into seven-bit MIDI bytes and back, and converts
 * between the two lengths. Writing and reading both go through a MIDI stream view. Both finish by
 * placing the outer stream right after the bytes the view used.
 */
#include "kivra/protocol/PackedProgramData.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/bitstream/CMIDIStreamI.h"
#include "kivra/bitstream/CMIDIStreamO.h"

namespace Kivra::Protocol::ProgDump
{

uint64_t PackedLength(uint32_t length, EDataLayout layout)
{
    const uint64_t bits = uint64_t{length} * 8;
    // Example: 10 program bytes are 80 bits, which take (80+6)/7 = 12 padded MIDI bytes or 80/7 =
    // 11 legacy ones.
    return layout == EDataLayout::Padded ? (bits + 6) / 7 : bits / 7;
}

bool UnpackedLength(uint32_t count, EDataLayout layout, uint32_t& length)
{
    if (layout == EDataLayout::Padded)
    {
        length = static_cast<uint32_t>(uint64_t{count} * 7 / 8);
        return true;
    }
    if (count % 8 == 7)
        return false;
    // Rounds up past the count: 11 MIDI bytes give 12*7/8 = 10 program bytes, whose 80 bits run 3
    // bits beyond the 77 that the count holds.
    length = static_cast<uint32_t>((uint64_t{count} + 1) * 7 / 8);
    return true;
}

void WritePackedData(CBitStreamO& stream, const uint8_t* data, uint32_t length, EDataLayout layout)
{
    const uint32_t start = stream.GetPos();
    CMIDIStreamO view(stream);
    for (uint32_t i = 0; i < length; ++i)
        view.Write8(data[i]);
    if (layout == EDataLayout::Padded)
    {
        // Fill bits run from the last program bit up to the next multiple of seven; the legacy
        // layout writes none.
        for (uint32_t bits = length * 8; bits % 7 != 0; ++bits)
            view.WriteBit(false);
    }
    stream.SetPos(start + 8 * view.BytesUsed());
}

uint32_t ReadPackedData(CBitStreamI& stream, uint8_t* buffer, uint32_t count, EDataLayout layout)
{
    uint32_t length = 0;
    // A rejected legacy count reads nothing and returns 0.
    if (!UnpackedLength(count, layout, length))
        return 0;
    const uint32_t start = stream.GetPos();
    CMIDIStreamI view(stream);
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = view.Read8();
    if (layout == EDataLayout::Padded)
    {
        // Padded fill is derived from count: 12 MIDI bytes hold 84 bits and 10 program bytes use
        // 80, and (8 - 12 mod 8) mod 8 gives the 4 fill bits.
        for (uint32_t fill = (8 - count % 8) % 8; fill > 0; --fill)
            view.ReadBit();
    }
    stream.SetPos(start + 8 * view.BytesUsed());
    return length;
}

} // namespace Kivra::Protocol::ProgDump
