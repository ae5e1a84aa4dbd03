#include "tamlo/zip/CFoldersBelow.h"

#include "tamlo/fs/OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace Tamlo::Zip
{

namespace
{

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

CFoldersBelow::CFoldersBelow(const FS::CFileDescriptor& top, Folders folders)
    : m_top(top), m_folders(folders)
{
}

FS::CFileDescriptor CFoldersBelow::OpenFolder(const wxString& path, int& error)
{
    const wxCharBuffer native = path.fn_str();
    FS::CFileDescriptor folder(native.data() != nullptr ? ::open(native.data(), FolderFlags) : -1);
    error = folder.IsOpen() ? 0 : native.data() != nullptr ? errno : EILSEQ;
    return folder;
}

FS::CFileDescriptor CFoldersBelow::OpenFolder(int held, int& error)
{
    FS::CFileDescriptor folder(::openat(held, ".", FolderFlags));
    error = folder.IsOpen() ? 0 : errno;
    return folder;
}

FS::CFileDescriptor CFoldersBelow::CreateFile(const std::string& path, int& error) const
{
    std::string name;
    const FS::CFileDescriptor folder = EnterFolderOf(path, name, error);
    if (error != 0)
    {
        return FS::CFileDescriptor();
    }
    FS::CFileDescriptor file(::openat(Inside(folder), name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    error = file.IsOpen() ? 0 : errno;
    return file;
}

FS::CFileDescriptor CFoldersBelow::OpenFile(const std::string& path, int& error) const
{
    std::string name;
    const FS::CFileDescriptor folder = EnterFolderOf(path, name, error);
    if (error != 0)
    {
        return FS::CFileDescriptor();
    }
    return FS::OpenRegularFileAt(Inside(folder), name.c_str(), error);
}

int CFoldersBelow::Inside(const FS::CFileDescriptor& entered) const
{
    return entered.IsOpen() ? entered.Get() : m_top.Get();
}

FS::CFileDescriptor CFoldersBelow::EnterFolderOf(const std::string& path, std::string& name,
                                                 int& error) const
{
    const size_t slash = path.rfind('/');
    const size_t folderEnd = slash == std::string::npos ? 0 : slash;
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    error = 0;
    FS::CFileDescriptor folder;
    for (size_t start = 0; start < folderEnd;)
    {
        const size_t end = std::min(path.find('/', start), folderEnd);
        const std::string part = path.substr(start, end - start);
        const int parent = Inside(folder);
        FS::CFileDescriptor child(::openat(parent, part.c_str(), FolderFlags));
        if (!child.IsOpen() && errno == ENOENT && m_folders == Folders::Make)
        {
            // Another process may make it first: then it is entered as found.
            if (::mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST)
            {
                error = errno;
                return FS::CFileDescriptor();
            }
            child = FS::CFileDescriptor(::openat(parent, part.c_str(), FolderFlags));
        }
        if (!child.IsOpen())
        {
            error = errno;
            return FS::CFileDescriptor();
        }
        folder = std::move(child);
        start = end + 1;
    }
    return folder;
}

} // namespace Tamlo::Zip
