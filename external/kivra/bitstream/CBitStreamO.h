#pragma once

#include <cstdint>

namespace Kivra
{

// Bit cursor for writing a byte buffer that the caller owns: most significant
// bit first, multi-byte values big-endian, at any bit position. A write changes
// exactly the bits it writes. It checks no bounds: the caller sizes the buffer.
class CBitStreamO
{
public:
    CBitStreamO(uint8_t* buffer, uint32_t sizeInBits) : m_size(sizeInBits), m_buffer(buffer) {}
    virtual ~CBitStreamO() = default;

    void Write8(uint8_t value);
    void Write16(uint16_t value);
    void Write32(uint32_t value);
    // Writes the low count (0 to 32) bits of value at bitPos; the position is not used.
    void WriteBitsAt(uint32_t bitPos, uint32_t value, uint32_t count);

    // Returns the position before the call.
    uint32_t SetPos(uint32_t bitPos);
    uint32_t GetPos() const { return m_pos; }
    uint32_t GetSize() const { return m_size; }
    uint8_t* GetBuffer() const { return m_buffer; }

private:
    // Merges count (1 to 8) bits into the buffer at bitPos.
    void Merge(uint32_t bitPos, uint32_t value, uint32_t count);

    uint32_t m_size;
    uint32_t m_pos = 0;
    uint8_t* m_buffer;
};

} // namespace Kivra
