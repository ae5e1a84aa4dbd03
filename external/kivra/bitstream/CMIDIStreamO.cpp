/*
 * Writes payload bits one at a time, seven to a byte, and WriteBits starts from the top of the low
 * count bits.
 */
#include "kivra/bitstream/CMIDIStreamO.h"

#include "kivra/bitstream/CBitStreamO.h"

namespace Kivra
{

CMIDIStreamO::CMIDIStreamO(const CBitStreamO& parent)
    : m_data(parent.GetBuffer() + parent.GetPos() / 8)
{
}

void CMIDIStreamO::WriteBit(bool bit)
{
    uint8_t& byte = m_data[m_pos / 7];
    const uint8_t mask = static_cast<uint8_t>(0x40 >> (m_pos % 7));
    // Keeps the byte's other payload bits and clears bit 7; m_pos 8 gives byte 1 and mask 0x20.
    byte = static_cast<uint8_t>((byte & 0x7F & ~mask) | (bit ? mask : 0));
    ++m_pos;
}

void CMIDIStreamO::WriteBits(uint32_t value, uint32_t count)
{
    for (uint32_t i = count; i > 0; --i)
        WriteBit((value >> (i - 1)) & 1);
}

} // namespace Kivra
