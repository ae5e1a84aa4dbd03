#pragma once

#include <cstdint>

namespace Kivra
{

class CBitStreamI;

// 7-bit view for reading SysEx payload: seven payload bits per MIDI data byte,
// in bits 6 to 0, most significant first. Opened at the parent's current byte;
// afterwards the caller moves the parent on by BytesUsed bytes.
class CMIDIStreamI
{
public:
    explicit CMIDIStreamI(const CBitStreamI& parent);
    virtual ~CMIDIStreamI() = default;

    bool ReadBit();
    uint32_t ReadBits(uint32_t count);
    uint8_t Read7() { return static_cast<uint8_t>(ReadBits(7)); }
    uint8_t Read8() { return static_cast<uint8_t>(ReadBits(8)); }
    // Data bytes whose seven payload bits have all been passed.
    uint32_t BytesUsed() const { return m_pos / 7; }

private:
    uint32_t m_pos = 0;
    const uint8_t* m_data;
};

} // namespace Kivra
