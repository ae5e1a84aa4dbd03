#include "tamlo/fs/CFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace Tamlo::FS
{

CFolderLock::CFolderLock(const wxString& path)
{
    CFileDescriptor folder(
        ::open(path.fn_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (folder.IsOpen() && ::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0)
    {
        m_folder = std::move(folder);
    }
}

bool CFolderLock::IsRemoved() const
{
    struct stat info;
    return !IsLocked() || ::fstat(m_folder.Get(), &info) != 0 || info.st_nlink == 0;
}

} // namespace Tamlo::FS
