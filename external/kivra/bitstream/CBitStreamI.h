#pragma once

#include <cstdint>

namespace Kivra
{

// Bit cursor for reading a byte buffer that the caller owns: most significant
// bit first, multi-byte values big-endian, at any bit position. It checks no
// bounds: the caller keeps every read inside the buffer.
class CBitStreamI
{
public:
    CBitStreamI(const uint8_t* buffer, uint32_t sizeInBits) : m_size(sizeInBits), m_buffer(buffer)
    {
    }
    virtual ~CBitStreamI() = default;

    uint8_t Read8();
    uint16_t Read16();
    uint32_t Read32();
    // The count (0 to 32) bits at bitPos, right-aligned; the position is not used.
    uint32_t PeekBits(uint32_t bitPos, uint32_t count) const;

    // Returns the position before the call.
    uint32_t SetPos(uint32_t bitPos);
    uint32_t GetPos() const { return m_pos; }
    uint32_t GetSize() const { return m_size; }
    const uint8_t* GetBuffer() const { return m_buffer; }

private:
    uint8_t ByteAt(uint32_t bitPos) const;

    uint32_t m_size;
    uint32_t m_pos = 0;
    const uint8_t* m_buffer;
};

} // namespace Kivra
