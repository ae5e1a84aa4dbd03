#pragma once

#include "tamlo/zip/CDescriptorStreamBase.h"

namespace Tamlo::Zip
{

// A seekable output stream over an owned file descriptor. Writes are
// finished however many calls they take.
class CDescriptorOutputStream : public CDescriptorStreamBase<wxOutputStream>
{
public:
    explicit CDescriptorOutputStream(FS::CFileDescriptor file);

    // Closes the file; false when that or an earlier write or seek failed.
    [[nodiscard]] bool CloseFile();

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;
};

} // namespace Tamlo::Zip
