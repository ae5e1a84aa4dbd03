/*
 * Reads payload bits one at a time, seven to a byte, and ReadBits chains them most significant
 * first.
 */
#include "kivra/bitstream/CMIDIStreamI.h"

#include "kivra/bitstream/CBitStreamI.h"

namespace Kivra
{

CMIDIStreamI::CMIDIStreamI(const CBitStreamI& parent)
    : m_data(parent.GetBuffer() + parent.GetPos() / 8)
{
}

bool CMIDIStreamI::ReadBit()
{
    // Bit m_pos is in byte m_pos / 7, at bit 6 − m_pos % 7; for m_pos 9 this is bit 4 of byte 1.
    const bool bit = (m_data[m_pos / 7] >> (6 - m_pos % 7)) & 1;
    ++m_pos;
    return bit;
}

uint32_t CMIDIStreamI::ReadBits(uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value = (value << 1) | (ReadBit() ? 1u : 0u);
    return value;
}

} // namespace Kivra
