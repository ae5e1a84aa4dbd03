#include "tamlo/fs/CFileDescriptor.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tamlo::FS
{

CFileDescriptor::~CFileDescriptor()
{
    (void)Close();
}

CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        (void)Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int CFileDescriptor::Release()
{
    return std::exchange(m_fd, -1);
}

long long CFileDescriptor::Size() const
{
    struct stat info;
    return ::fstat(m_fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

long long CFileDescriptor::Seek(long long offset, int whence) const
{
    return static_cast<long long>(::lseek(m_fd, static_cast<off_t>(offset), whence));
}

int CFileDescriptor::WriteAll(const void* bytes, std::size_t size, std::size_t& done) const
{
    const char* from = static_cast<const char*>(bytes);
    done = 0;
    // A write cut short (a file size limit reached) is followed by one that
    // says why.
    while (done < size)
    {
        const ssize_t written = ::write(m_fd, from + done, size - done);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return written < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

int CFileDescriptor::Close()
{
    if (m_fd < 0)
    {
        return 0;
    }
    // Linux releases the descriptor even when close fails, also on EINTR:
    // closing it again could close another file's.
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

} // namespace Tamlo::FS
