#pragma once

#include <cstdint>

namespace Tamlo::Zip
{

// Progress of packing or unpacking a bank archive.
class IZip
{
public:
    // percent from 0 to 100; return 0 to go on, anything else to cancel.
    virtual int32_t OnProgress(double percent) = 0;

protected:
    ~IZip() = default;
};

} // namespace Tamlo::Zip
