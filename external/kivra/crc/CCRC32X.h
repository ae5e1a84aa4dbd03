#pragma once

#include "kivra/crc/CCRC32.h"

namespace Kivra::CRC
{

// The CRC-32 accumulator that users create; see CCRC32.
class CCRC32X : public CCRC32
{
public:
    CCRC32X() = default;
};

} // namespace Kivra::CRC
