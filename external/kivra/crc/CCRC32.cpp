/*
 * Computes reflected CRC-32 from a table over any number of Update calls; GetValue applies the
 * final complement.
 */
#include "kivra/crc/CCRC32.h"

#include "kivra/crc/CRCTables.h"

namespace Kivra::CRC
{

void CCRC32::Update(const uint8_t* data, uint32_t length)
{
    // In the reflected form the register shifts right, and its low byte XORed with the data byte
    // picks the entry.
    uint32_t reg = m_register;
    for (uint32_t i = 0; i < length; ++i)
        reg = (reg >> 8) ^ CRC32Table[(reg ^ data[i]) & 0xFF];
    m_register = reg;
}

uint32_t CCRC32::GetValue() const
{
    const uint32_t value = ~m_register;
    return value == 0xFFFFFFFF ? 0 : value;
}

} // namespace Kivra::CRC
