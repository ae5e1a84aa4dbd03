#pragma once

#include "tamlo/zip/CDescriptorStreamBase.h"

namespace Tamlo::Zip
{

// A seekable input stream over an owned file descriptor.
class CDescriptorInputStream : public CDescriptorStreamBase<wxInputStream>
{
public:
    explicit CDescriptorInputStream(FS::CFileDescriptor file);

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
};

} // namespace Tamlo::Zip
