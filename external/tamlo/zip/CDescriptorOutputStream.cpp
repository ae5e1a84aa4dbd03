#include "tamlo/zip/CDescriptorOutputStream.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace Tamlo::Zip
{

CDescriptorOutputStream::CDescriptorOutputStream(FS::CFileDescriptor file)
    : CDescriptorStreamBase(std::move(file))
{
}

bool CDescriptorOutputStream::CloseFile()
{
    const int error = m_file.Close();
    if (error != 0)
    {
        Failed(error);
    }
    return GetSystemError() == 0 && m_lasterror == wxSTREAM_NO_ERROR;
}

size_t CDescriptorOutputStream::OnSysWrite(const void* buffer, size_t size)
{
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    // A write cut short (a file size limit reached) is followed by one that
    // says why.
    while (done < size)
    {
        const ssize_t written = ::write(m_file.Get(), bytes + done, size - done);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            Failed(written < 0 ? errno : EIO);
            m_lasterror = wxSTREAM_WRITE_ERROR;
            break;
        }
        done += static_cast<size_t>(written);
    }
    return done;
}

} // namespace Tamlo::Zip
