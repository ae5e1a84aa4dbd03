#pragma once

#include <cstdint>

namespace Kivra::CRC
{

// CRC-32 as in IEEE 802.3 and zip, except that a result with all 32 bits set
// is reported as 0: stored program files carry values computed that way.
// Instantiate CCRC32X; it may be deleted through this base.
class CCRC32
{
public:
    virtual ~CCRC32() = default;

    void Update(const uint8_t* data, uint32_t length);
    uint32_t GetValue() const;

protected:
    CCRC32() = default;

private:
    uint32_t m_register = 0xFFFFFFFF;
};

} // namespace Kivra::CRC
