/*
 * Computes CRC-16 from a table, one byte per step; the register persists, so split Update calls
 * give the same value as one call.
 */
#include "kivra/crc/CCRC16.h"

#include "kivra/crc/CRCTables.h"

namespace Kivra::CRC
{

CCRC16::CCRC16(const uint8_t* data, uint32_t length)
{
    Update(data, length);
}

void CCRC16::Update(const uint8_t* data, uint32_t length)
{
    uint16_t reg = m_register;
    for (uint32_t i = 0; i < length; ++i)
        reg = static_cast<uint16_t>((reg << 8) ^ CRC16Table[((reg >> 8) ^ data[i]) & 0xFF]);
    m_register = reg;
}

} // namespace Kivra::CRC
