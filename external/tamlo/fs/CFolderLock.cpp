/*
 * Opens a folder without following links and tries a non-blocking exclusive flock on it, then
 * sorts the outcome into the lock states. A process-wide override can stand in for the system's
 * lock result.
 */
#include "tamlo/fs/CFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace Tamlo::FS
{
namespace
{
std::optional<int>& LockErrorOverride()
{
    static std::optional<int> error;
    return error;
}

// 0 when the lock is taken, else the error number.
int Lock(int fd)
{
    if (LockErrorOverride())
        return *LockErrorOverride();
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}
} // namespace

CFolderLock::CFolderLock(const wxString& path)
{
    // O_DIRECTORY makes anything but a folder fail to open, and O_NONBLOCK keeps the open from
    // waiting.
    CFileDescriptor folder(
        ::open(path.fn_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!folder.IsOpen())
    {
        m_error = errno;
        return;
    }
    // Kept even when the lock fails, so GetDescriptor still gives the opened folder.
    m_folder = std::move(folder);
    m_error = Lock(m_folder.Get());
    if (m_error == 0)
        m_state = State::Locked;
    else
        m_state = m_error == EWOULDBLOCK ? State::Held : State::Unsupported;
}

bool CFolderLock::IsRemoved() const
{
    struct stat info;
    // The open descriptor still refers to a removed folder, whose link count has dropped to 0.
    return !IsLocked() || ::fstat(m_folder.Get(), &info) != 0 || info.st_nlink == 0;
}

std::optional<int> CFolderLock::OverrideLockError(std::optional<int> error)
{
    // The swap leaves the previous override in error, which is returned.
    LockErrorOverride().swap(error);
    return error;
}

} // namespace Tamlo::FS
