/*
 * Reads an owned file descriptor for the toolkit's input stream, and retries any read that a
 * signal interrupted before it moved any bytes.
 */
#include "tamlo/zip/CDescriptorInputStream.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace Tamlo::Zip
{

CDescriptorInputStream::CDescriptorInputStream(FS::CFileDescriptor file)
    : CDescriptorStreamBase(std::move(file))
{
}

size_t CDescriptorInputStream::OnSysRead(void* buffer, size_t size)
{
    ssize_t got = 0;
    do
    {
        got = ::read(m_file.Get(), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        Failed(errno);
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    // A read that returns zero bytes is the file's end; any positive count, even a short one, is
    // no error.
    m_lasterror = got == 0 ? wxSTREAM_EOF : wxSTREAM_NO_ERROR;
    return static_cast<size_t>(got);
}

} // namespace Tamlo::Zip
