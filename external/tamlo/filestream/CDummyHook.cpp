#include "tamlo/filestream/CDummyHook.h"

namespace Tamlo::FileStream
{

namespace
{
CDummyHook s_dummyHook;
} // namespace

int32_t CDummyHook::Compute(int32_t* crc)
{
    *crc = -1;
    return 0;
}

CDummyHook* CDummyHook::Get()
{
    return &s_dummyHook;
}

} // namespace Tamlo::FileStream
