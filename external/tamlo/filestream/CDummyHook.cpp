/*
 * One constant-initialized shared hook whose Compute stores -1, so CMetaData::GetCRC32 never
 * caches a value from it.
 */
#include "tamlo/filestream/CDummyHook.h"

namespace Tamlo::FileStream
{

namespace
{
CDummyHook s_dummyHook;
} // namespace

FileStreamError CDummyHook::Compute(int32_t* crc)
{
    *crc = -1;
    return FSE_SUCCESS;
}

CDummyHook* CDummyHook::Get()
{
    return &s_dummyHook;
}

} // namespace Tamlo::FileStream
