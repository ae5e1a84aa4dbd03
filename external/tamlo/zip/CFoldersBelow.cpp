/*
 * Opens and creates files below a held top folder by entering each folder of the path from its
 * parent, never through a link. EnterFolderOf splits off the last part of the path and walks the
 * folders before it. CreateFile or OpenFile then acts on that name inside the folder reached, or
 * inside the top folder when the path has no slash.
 */
#include "tamlo/zip/CFoldersBelow.h"

#include "tamlo/fs/OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace Tamlo::Zip
{

CFoldersBelow::CFoldersBelow(const FS::CFileDescriptor& top, FS::Missing missing)
    : m_top(top), m_missing(missing)
{
}

FS::CFileDescriptor CFoldersBelow::CreateFile(const std::string& path, int& error) const
{
    std::string name;
    const FS::CFileDescriptor folder = EnterFolderOf(path, name, error);
    if (error != 0)
    {
        return FS::CFileDescriptor();
    }
    // O_EXCL together with O_NOFOLLOW makes anything already at the name fail, a link included,
    // instead of being overwritten or followed.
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
    // For "a/b/c", slash is 3, so the folders walked are "a" and "b" and name is "c"; a path
    // without '/' enters no folder and is the name itself.
    const size_t slash = path.rfind('/');
    const size_t folderEnd = slash == std::string::npos ? 0 : slash;
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    error = 0;
    FS::CFileDescriptor folder;
    for (size_t start = 0; start < folderEnd;)
    {
        const size_t end = std::min(path.find('/', start), folderEnd);
        const std::string part = path.substr(start, end - start);
        FS::CFileDescriptor child = FS::EnterFolderAt(Inside(folder), part.c_str(),
                                                      FS::Links::NotFollowed, m_missing, error);
        if (!child.IsOpen())
        {
            // error was set by EnterFolderAt; any folder entered so far is closed as it leaves
            // scope.
            return FS::CFileDescriptor();
        }
        folder = std::move(child);
        start = end + 1;
    }
    return folder;
}

} // namespace Tamlo::Zip
