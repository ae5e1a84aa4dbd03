/*
 * Reads a caller-owned buffer at any bit offset: ByteAt joins at most two bytes, Read8 to Read32
 * chain it big-endian while moving the cursor, and PeekBits reads without moving it.
 */
#include "kivra/bitstream/CBitStreamI.h"

namespace Kivra
{

uint8_t CBitStreamI::ByteAt(uint32_t bitPos) const
{
    const uint32_t i = bitPos / 8;
    const uint32_t o = bitPos % 8;
    // An aligned byte must not touch its neighbour: it may be the buffer's last.
    if (o == 0)
        return m_buffer[i];
    // At bitPos 13, i is 1 and o is 5, so this gives byte 1's low 3 bits, then byte 2's top 5; the
    // cast drops the bits shifted past bit 7.
    return static_cast<uint8_t>((m_buffer[i] << o) | (m_buffer[i + 1] >> (8 - o)));
}

uint8_t CBitStreamI::Read8()
{
    const uint8_t value = ByteAt(m_pos);
    m_pos += 8;
    return value;
}

uint16_t CBitStreamI::Read16()
{
    // The high byte is read in its own statement, so it comes first whatever order the operands of
    // | are evaluated in.
    const uint16_t high = Read8();
    return static_cast<uint16_t>((high << 8) | Read8());
}

uint32_t CBitStreamI::Read32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | Read8();
    return value;
}

uint32_t CBitStreamI::PeekBits(uint32_t bitPos, uint32_t count) const
{
    uint32_t value = 0;
    while (count > 8)
    {
        value = (value << 8) | ByteAt(bitPos);
        bitPos += 8;
        count -= 8;
    }
    if (count == 0)
        return value;

    // The last 1 to 8 bits use one byte as the window, or two bytes when they cross its end; at o
    // 6 and count 5 the window is 16 bits and the shift is 16 − 11 = 5.
    const uint32_t i = bitPos / 8;
    const uint32_t o = bitPos % 8;
    uint32_t window;
    uint32_t windowBits;
    if (o + count <= 8)
    {
        window = m_buffer[i];
        windowBits = 8;
    }
    else
    {
        window = (uint32_t{m_buffer[i]} << 8) | m_buffer[i + 1];
        windowBits = 16;
    }
    const uint32_t bits = (window >> (windowBits - o - count)) & ((1u << count) - 1);
    return (value << count) | bits;
}

uint32_t CBitStreamI::SetPos(uint32_t bitPos)
{
    const uint32_t previous = m_pos;
    m_pos = bitPos;
    return previous;
}

} // namespace Kivra
