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
    // Hands the file over, open, to a caller that finishes it itself; the
    // stream writes no more.
    [[nodiscard]] FS::CFileDescriptor ReleaseFile();

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;
};

} // namespace Tamlo::Zip
