/*
 * Accessors for CRpyProtocol's arrays. Fields writes ListedCount, then Listed(i) for each i, and
 * stores each pair it reads with Keep.
 */
#include "kivra/protocol/ctrl/CCtrlMessages.h"

namespace Kivra::Protocol::Ctrl
{

uint8_t CRpyProtocol::IsPresent(uint32_t index) const
{
    return index < IndexCount ? present[index] : 0;
}

uint32_t CRpyProtocol::GetVersion(uint32_t index) const
{
    return index < IndexCount ? version[index] : 0;
}

uint8_t CRpyProtocol::ListedCount() const
{
    uint8_t count = 0;
    for (uint8_t listed : present)
        if (listed != 0)
            ++count;
    return count;
}

CRpyProtocol::Pair CRpyProtocol::Listed(uint32_t n) const
{
    for (uint32_t index = 0; index < IndexCount; ++index)
    {
        // n counts down only at listed indices, so with indices 2 and 5 listed, n = 1 returns
        // index 5's pair.
        if (present[index] != 0 && n-- == 0)
            return {static_cast<uint8_t>(index), static_cast<uint8_t>(version[index])};
    }
    return {};
}

void CRpyProtocol::Keep(const Pair& pair)
{
    if (pair.index >= IndexCount)
        return;
    present[pair.index] = 1;
    version[pair.index] = pair.version;
}

} // namespace Kivra::Protocol::Ctrl
