#pragma once

#include "tamlo/filestream/CMetaData.h"

namespace Tamlo::FileStream
{

// The hook of a new record: it knows no CRC-32.
class CDummyHook : public CMetaData::ILazyCRC
{
public:
    constexpr CDummyHook() = default;

    // Stores -1 and succeeds.
    FileStreamError Compute(int32_t* crc) override;

    // The one instance, usable before any constructor of the program runs.
    static CDummyHook* Get();
};

} // namespace Tamlo::FileStream
