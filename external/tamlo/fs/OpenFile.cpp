#include "tamlo/fs/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace Tamlo::FS
{

CFileDescriptor OpenRegularFile(const wxString& path, int& error)
{
    CFileDescriptor file(::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    error = file.IsOpen() ? 0 : errno;
    struct stat info;
    if (file.IsOpen() && (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)))
    {
        return CFileDescriptor();
    }
    return file;
}

CFileDescriptor CreateNoFollow(const wxString& path, int& error)
{
    CFileDescriptor file(
        ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    error = file.IsOpen() ? 0 : errno;
    return file;
}

} // namespace Tamlo::FS
