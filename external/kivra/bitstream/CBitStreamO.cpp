/*
 * Writes a caller-owned buffer at any bit offset: Merge sets 1 to 8 bits in at most two bytes and
 * keeps the rest, and Write8 to Write32 chain it big-endian at the cursor.
 */
#include "kivra/bitstream/CBitStreamO.h"

namespace Kivra
{

void CBitStreamO::Merge(uint32_t bitPos, uint32_t value, uint32_t count)
{
    const uint32_t i = bitPos / 8;
    const uint32_t o = bitPos % 8;
    value &= (1u << count) - 1;
    if (o + count <= 8)
    {
        const uint32_t shift = 8 - o - count;
        const uint32_t mask = ((1u << count) - 1) << shift;
        m_buffer[i] = static_cast<uint8_t>((m_buffer[i] & ~mask) | (value << shift));
        return;
    }
    // With bitPos 6, count 4 and value 1011, first is 2 and rest is 2; byte 0 keeps its top 6 bits
    // and ends in 10, and byte 1 keeps its low 6 and starts with 11.
    const uint32_t first = 8 - o;
    const uint32_t rest = count - first;
    m_buffer[i] = static_cast<uint8_t>((m_buffer[i] & ~((1u << first) - 1)) | (value >> rest));
    const uint32_t shift = 8 - rest;
    const uint32_t mask = ((1u << rest) - 1) << shift;
    m_buffer[i + 1] =
        static_cast<uint8_t>((m_buffer[i + 1] & ~mask) | ((value & ((1u << rest) - 1)) << shift));
}

void CBitStreamO::Write8(uint8_t value)
{
    Merge(m_pos, value, 8);
    m_pos += 8;
}

void CBitStreamO::Write16(uint16_t value)
{
    Write8(static_cast<uint8_t>(value >> 8));
    Write8(static_cast<uint8_t>(value));
}

void CBitStreamO::Write32(uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        Write8(static_cast<uint8_t>(value >> shift));
}

void CBitStreamO::WriteBitsAt(uint32_t bitPos, uint32_t value, uint32_t count)
{
    // Whole bytes are written first, from the top of the low count bits; the last Merge masks off
    // the bits already written.
    while (count > 8)
    {
        Merge(bitPos, (value >> (count - 8)) & 0xFF, 8);
        bitPos += 8;
        count -= 8;
    }
    if (count > 0)
        Merge(bitPos, value, count);
}

uint32_t CBitStreamO::SetPos(uint32_t bitPos)
{
    const uint32_t previous = m_pos;
    m_pos = bitPos;
    return previous;
}

} // namespace Kivra
