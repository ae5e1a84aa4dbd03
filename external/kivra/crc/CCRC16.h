#pragma once

#include <cstdint>

namespace Kivra::CRC
{

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
// One object serves one computation; feed it with any number of Update calls.
class CCRC16
{
public:
    CCRC16() = default;
    CCRC16(const uint8_t* data, uint32_t length);

    void Update(const uint8_t* data, uint32_t length);
    uint16_t GetValue() const { return m_register; }

private:
    uint16_t m_register = 0xFFFF;
};

} // namespace Kivra::CRC
