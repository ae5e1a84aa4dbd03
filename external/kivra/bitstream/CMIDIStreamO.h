#pragma once

#include <cstdint>

namespace Kivra
{

class CBitStreamO;

// 7-bit view for writing SysEx payload: seven payload bits per MIDI data byte,
// in bits 6 to 0, most significant first; every write clears bit 7 of its byte.
// Opened at the parent's current byte; afterwards the caller moves the parent
// on by BytesUsed bytes.
class CMIDIStreamO
{
public:
    explicit CMIDIStreamO(const CBitStreamO& parent);
    virtual ~CMIDIStreamO() = default;

    void WriteBit(bool bit);
    void WriteBits(uint32_t value, uint32_t count);
    void Write7(uint8_t value) { WriteBits(value & 0x7F, 7); }
    void Write8(uint8_t value) { WriteBits(value, 8); }
    // Data bytes whose seven payload bits have all been passed.
    uint32_t BytesUsed() const { return m_pos / 7; }

private:
    uint32_t m_pos = 0;
    uint8_t* m_data;
};

} // namespace Kivra
