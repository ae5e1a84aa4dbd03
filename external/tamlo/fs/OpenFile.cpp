/*
 * Wraps open, openat, mkdirat and fdopen so that each returns a CFileDescriptor and sets an error
 * number from errno read right after the call. Reads check the descriptor they actually opened,
 * and folder entry falls back to making the folder and opening it again.
 */
#include "tamlo/fs/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace Tamlo::FS
{
namespace
{
// The file when it opened as a regular file; error as OpenRegularFile says.
CFileDescriptor RegularOnly(CFileDescriptor file, int& error)
{
    // The open's errno is saved first, so a later fstat failure or a file that is not regular
    // leaves error at 0, which callers read as "not a regular file".
    error = file.IsOpen() ? 0 : errno;
    struct stat info;
    if (file.IsOpen() && (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)))
    {
        return CFileDescriptor();
    }
    return file;
}

int FolderFlags(Links links)
{
    // O_DIRECTORY makes a non-folder fail; O_NOFOLLOW is added only for Links::NotFollowed.
    return O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::Follow ? 0 : O_NOFOLLOW);
}

// The descriptor a call returned, with its error.
CFileDescriptor Opened(int descriptor, int& error)
{
    // errno is read here, before anything else can overwrite it.
    error = descriptor >= 0 ? 0 : errno;
    return CFileDescriptor(descriptor);
}
} // namespace

CFileDescriptor OpenRegularFile(const wxString& path, int& error)
{
    return RegularOnly(CFileDescriptor(::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
                       error);
}

CFileDescriptor OpenRegularFileAt(int folder, const char* name, int& error)
{
    return RegularOnly(
        CFileDescriptor(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)),
        error);
}

CFileDescriptor CreateNoFollow(const wxString& path, int& error)
{
    CFileDescriptor file(
        ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    error = file.IsOpen() ? 0 : errno;
    return file;
}

CFileDescriptor CreateNewAt(int folder, const wxString& name, int& error)
{
    const wxCharBuffer native = name.fn_str();
    // fn_str gives a null buffer when the name cannot be converted to the native encoding, so no
    // openat is tried.
    if (native.data() == nullptr)
    {
        error = EILSEQ;
        return CFileDescriptor();
    }
    CFileDescriptor file(
        ::openat(folder, native.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    error = file.IsOpen() ? 0 : errno;
    return file;
}

CFileDescriptor EnterFolderAt(int folder, const char* name, Links links, Missing missing,
                              int& error)
{
    CFileDescriptor found = Opened(::openat(folder, name, FolderFlags(links)), error);
    // Only ENOENT with Missing::Make goes on to make the folder; every other failure is returned
    // as it is.
    if (found.IsOpen() || error != ENOENT || missing == Missing::Fail)
    {
        return found;
    }
    // EEXIST is accepted, since another process may have made the folder between the open and the
    // mkdirat.
    if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST)
    {
        error = errno;
        return found;
    }
    // The second open always uses NotFollowed flags, whatever `links` asked for.
    return Opened(::openat(folder, name, FolderFlags(Links::NotFollowed)), error);
}

std::FILE* ToStream(CFileDescriptor file, const char* mode)
{
    // A descriptor that is not open gives no stream (EBADF).
    std::FILE* stream = ::fdopen(file.Get(), mode);
    // Once fdopen succeeds the stream owns the descriptor, so the wrapper lets go of it instead of
    // closing it.
    if (stream != nullptr)
    {
        (void)file.Release();
    }
    return stream;
}

} // namespace Tamlo::FS
