#include "tamlo/fs/CFolderWalk.h"

#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tamlo::FS
{

namespace
{

// A folder itself: a link in its place is refused (ELOOP, ENOTDIR). 0 when
// it is open, else the error number.
int EnterFolder(int parent, const char* name, CFileDescriptor& folder)
{
    int error;
    folder = EnterFolderAt(parent, name, Links::NotFollowed, Missing::Fail, error);
    return error;
}

struct Entry
{
    std::string name;
    bool folder;
};

// The entries of a folder opened just before, "." and ".." left out: 0, or
// the error number of the read that failed. Read straight from the
// descriptor, which the walk needs afterwards, into a buffer of its own.
int ReadEntries(int folder, std::vector<Entry>& entries)
{
    alignas(dirent64) char buffer[8192];
    for (;;)
    {
        const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            return got == 0 ? 0 : errno;
        }
        for (ssize_t at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            {
                continue;
            }
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                {
                    return errno;
                }
                isFolder = S_ISDIR(info.st_mode);
            }
            entries.push_back({name, isFolder});
        }
    }
}

std::optional<std::string>& MountPointOverride()
{
    static std::optional<std::string> name;
    return name;
}

// The file system of a folder entered by that name, as the walk takes it.
dev_t DeviceOf(const struct stat& info, const std::string& name)
{
    const std::optional<std::string>& mounted = MountPointOverride();
    return mounted && *mounted == name ? info.st_dev + 1 : info.st_dev;
}

} // namespace

int CFolderWalk::Walk(const wxString& folder)
{
    // "link/" names what the link leads to: O_NOFOLLOW would follow it.
    const wxCharBuffer native = WithoutSeparators(folder).fn_str();
    if (native.data() == nullptr)
    {
        return EILSEQ;
    }
    CFileDescriptor top;
    const int error = EnterFolder(AT_FDCWD, native.data(), top);
    return error == 0 ? WalkFrom(std::move(top)) : error;
}

int CFolderWalk::Walk(int folder)
{
    // A descriptor of its own: the caller's read position stays, and so
    // does the caller's descriptor when the walk ends.
    CFileDescriptor top;
    const int error = EnterFolder(folder, ".", top);
    return error == 0 ? WalkFrom(std::move(top)) : error;
}

std::optional<std::string> CFolderWalk::OverrideMountPoint(std::optional<std::string> name)
{
    MountPointOverride().swap(name);
    return name;
}

int CFolderWalk::WalkFrom(CFileDescriptor current)
{
    struct stat top;
    if (::fstat(current.Get(), &top) != 0)
    {
        return errno;
    }
    m_device = top.st_dev;
    std::string path;
    int error = Enter(current.Get(), std::string(), path);
    while (error == 0 && !m_levels.empty())
    {
        const Level& level = m_levels.back();
        error = level.next < level.folders.size() ? Descend(current, path) : Ascend(current, path);
    }
    m_levels.clear();
    return error;
}

int CFolderWalk::Descend(CFileDescriptor& current, std::string& path)
{
    Level& level = m_levels.back();
    const std::string& name = level.folders[level.next++];
    CFileDescriptor child;
    if (const int error = EnterFolder(current.Get(), name.c_str(), child))
    {
        return error;
    }
    current = std::move(child);
    path.append(name).push_back('/');
    return Enter(current.Get(), name, path);
}

int CFolderWalk::Ascend(CFileDescriptor& current, std::string& path)
{
    m_levels.pop_back();
    if (m_levels.empty())
    {
        return 0;
    }
    // Back up through "..": only to the folder the walk came down from.
    // One moved elsewhere meanwhile has another folder above it now,
    // outside the tree.
    const Level& parent = m_levels.back();
    CFileDescriptor above;
    if (const int error = EnterFolder(current.Get(), "..", above))
    {
        return error;
    }
    struct stat info;
    if (::fstat(above.Get(), &info) != 0)
    {
        return errno;
    }
    if (info.st_dev != parent.device || info.st_ino != parent.inode)
    {
        return ENOENT;
    }
    current = std::move(above);
    path.resize(parent.pathLength);
    return OnFolderDone(current.Get(), parent.folders[parent.next - 1].c_str());
}

int CFolderWalk::Enter(int folder, const std::string& name, const std::string& folderPath)
{
    struct stat info;
    if (::fstat(folder, &info) != 0)
    {
        return errno;
    }
    // The ".." check passes over a mount: a folder mounted in the tree has
    // the tree's folder above it.
    if (DeviceOf(info, name) != m_device)
    {
        return EXDEV;
    }
    m_levels.push_back({info.st_dev, info.st_ino, {}, 0, folderPath.size()});
    std::vector<Entry> entries;
    const int error = ReadEntries(folder, entries);
    if (error != 0)
    {
        return error;
    }
    for (Entry& entry : entries)
    {
        if (!Takes(entry.name.c_str()))
        {
            continue;
        }
        if (entry.folder)
        {
            m_levels.back().folders.push_back(std::move(entry.name));
            continue;
        }
        const int visited = OnFile(folder, folderPath, entry.name.c_str());
        if (visited != 0)
        {
            return visited;
        }
    }
    return 0;
}

} // namespace Tamlo::FS
