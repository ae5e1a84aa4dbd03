#include "tamlo/fs/FileSystem.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CFolderWalk.h"
#include "tamlo/fs/OpenFile.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Tamlo::FS
{

namespace
{

// The folder part and the last part of a path; "." for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Resolve(const std::string& path, std::string& resolved)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
    {
        return false;
    }
    resolved = buffer;
    return true;
}

// The target a symbolic link names, relative to the link's folder; false
// when the path is no link.
bool ReadLink(const std::string& path, std::string& target)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer)
    {
        return false;
    }
    target.assign(buffer, static_cast<size_t>(length));
    if (target.empty() || target[0] != '/')
    {
        target = FolderOf(path) + "/" + target;
    }
    return true;
}

bool IsSymlink(const wxString& path)
{
    return wxFileName::Exists(path, wxFILE_EXISTS_SYMLINK);
}

// The root folder however it is written ("////", "/./..").
bool IsRoot(const wxString& path)
{
    wxFileName folder = wxFileName::DirName(path);
    folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return folder.GetDirCount() == 0;
}

// 0 when the folder was made, or a folder stands there now.
int MadeOrThere(int folder, const char* path, int error)
{
    struct stat info;
    return error == EEXIST && ::fstatat(folder, path, &info, 0) == 0 && S_ISDIR(info.st_mode)
               ? 0
               : error;
}

// The parts of a path between its separators.
std::vector<std::string> PartsOf(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();)
    {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
        {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Makes the missing folders of a path from the second level down. When only
// the last is missing, one call makes it; else each is made from its
// parent's descriptor, so that a path is resolved once however deep, with
// two descriptors open at a time. Parts that exist are passed as a path is
// resolved, links followed; a folder made here is entered only as itself.
// 0, or the error number.
int MakeFolders(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
    {
        return 0;
    }
    if (errno != ENOENT)
    {
        return MadeOrThere(AT_FDCWD, path.c_str(), errno);
    }
    const std::vector<std::string> parts = PartsOf(path);
    if (parts.empty())
    {
        return ENOENT;
    }
    int error;
    CFileDescriptor folder =
        EnterFolderAt(AT_FDCWD, path[0] == '/' ? "/" : ".", Links::Follow, Missing::Fail, error);
    if (!folder.IsOpen())
    {
        return error;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        // A missing folder directly below the root is never made.
        CFileDescriptor next = EnterFolderAt(folder.Get(), parts[i].c_str(), Links::Follow,
                                             i > 0 ? Missing::Make : Missing::Fail, error);
        if (!next.IsOpen())
        {
            return error;
        }
        folder = std::move(next);
    }
    const char* last = parts.back().c_str();
    return ::mkdirat(folder.Get(), last, 0777) == 0 ? 0 : MadeOrThere(folder.Get(), last, errno);
}

// Removes every entry of a tree: a link goes as an entry, what it points to
// stays.
class CRemoval : public CFolderWalk
{
private:
    bool Takes(const char*) const override { return true; }
    int OnFile(int folder, const std::string&, const char* name) override
    {
        return ::unlinkat(folder, name, 0) == 0 ? 0 : errno;
    }
    int OnFolderDone(int parent, const char* name) override
    {
        return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
    }
};

// The full paths of the files of a tree, hidden entries and what hidden
// folders hold left out.
class CListing : public CFolderWalk
{
public:
    CListing(const wxString& folder, wxArrayString& files)
        : m_prefix(WithSeparator(folder)), m_files(files)
    {
    }

private:
    bool Takes(const char* name) const override { return name[0] != '.'; }
    int OnFile(int, const std::string& folderPath, const char* name) override
    {
        const std::string path = folderPath + name;
        const wxString text(path.c_str(), *wxConvFileName);
        // A name that is no text here could be neither opened nor packed.
        if (text.empty())
        {
            return EILSEQ;
        }
        m_files.Add(m_prefix + text);
        return 0;
    }
    int OnFolderDone(int, const char*) override { return 0; }

    const wxString m_prefix;
    wxArrayString& m_files;
};

// Finds whether a folder holds any entry, entering none.
class CEmptiness : public CFolderWalk
{
public:
    bool Found() const { return m_found; }

private:
    bool Takes(const char*) const override
    {
        m_found = true;
        return false;
    }
    int OnFile(int, const std::string&, const char*) override { return 0; }
    int OnFolderDone(int, const char*) override { return 0; }

    // Takes is asked about every entry: the first sets it.
    mutable bool m_found = false;
};

// Removes the empty folder of that name in `parent` when it is the one open
// as `folder`.
int RemoveEmptyFolder(int parent, const char* name, int folder)
{
    struct stat held;
    struct stat named;
    if (::fstat(folder, &held) != 0 || ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return errno;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    {
        return ENOENT;
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Whole seconds, as the toolkit reads and sets times by path.
timespec ToTimespec(const wxDateTime* time)
{
    return time != nullptr ? timespec{time->GetTicks(), 0} : timespec{0, UTIME_OMIT};
}

} // namespace

wxString WithSeparator(const wxString& path)
{
    const wxUniChar separator = wxFileName::GetPathSeparator();
    if (path.empty() || path.Last() != separator)
    {
        return path + separator;
    }
    return path;
}

wxString WithoutSeparators(const wxString& path)
{
    wxString bare = path;
    while (bare.length() > 1 && bare.Last() == wxFileName::GetPathSeparator())
    {
        bare.RemoveLast();
    }
    return bare;
}

bool DirExists(const wxString& path)
{
    if (path.empty())
    {
        return false;
    }
    return wxFileName::DirExists(WithSeparator(path));
}

bool FileExists(const wxString& path)
{
    return wxFileName::FileExists(path);
}

bool MakeDirRecursive(const wxString& path)
{
    if (DirExists(path))
    {
        return true;
    }
    const wxCharBuffer native = path.fn_str();
    const int error = native.data() != nullptr ? MakeFolders(native.data()) : EILSEQ;
    // Callers tell the reason from errno.
    errno = error;
    return error == 0;
}

bool RemoveDirRecursive(const wxString& path)
{
    if (path.length() <= 3 || IsRoot(path))
    {
        return false;
    }
    const wxString bare = WithoutSeparators(path);
    const wxCharBuffer native = bare.fn_str();
    int error = EILSEQ;
    const CFileDescriptor folder =
        native.data() != nullptr
            ? EnterFolderAt(AT_FDCWD, native.data(), Links::NotFollowed, Missing::Fail, error)
            : CFileDescriptor();
    if (folder.IsOpen())
    {
        return RemoveFolder(folder.Get(), bare) == 0;
    }
    // A link in place of the folder goes as an entry; its target stays.
    if (IsSymlink(bare))
    {
        return RemoveFile(bare);
    }
    return !DirExists(bare);
}

int RemoveFolder(int folder, const wxString& path)
{
    // One that another process removed is gone, as asked: nothing is left
    // of it to remove.
    struct stat held;
    if (::fstat(folder, &held) == 0 && held.st_nlink == 0)
    {
        return 0;
    }
    CRemoval removal;
    const int error = removal.Walk(folder);
    if (error != 0)
    {
        return error;
    }
    const wxCharBuffer native = WithoutSeparators(path).fn_str();
    if (native.data() == nullptr)
    {
        return EILSEQ;
    }
    const std::string bare = native.data();
    // Only named from: the folder above need not be readable.
    CFileDescriptor parent(::open(FolderOf(bare).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsOpen())
    {
        return errno;
    }
    return RemoveEmptyFolder(parent.Get(), NameOf(bare).c_str(), folder);
}

bool IsEmptyFolder(int folder, int& error)
{
    CEmptiness emptiness;
    error = emptiness.Walk(folder);
    return error == 0 && !emptiness.Found();
}

int ListFiles(const wxString& folder, wxArrayString& files)
{
    CListing listing(folder, files);
    return listing.Walk(folder);
}

int ListFiles(int folder, const wxString& path, wxArrayString& files)
{
    CListing listing(path, files);
    return listing.Walk(folder);
}

bool RemoveFile(const wxString& path)
{
    return wxRemoveFile(path);
}

wxString FinalTarget(const wxString& path, int& error)
{
    // As many links as the system follows in one path before it gives up.
    constexpr int MaxLinks = 40;
    const wxCharBuffer native = path.fn_str();
    std::string current(native.data() != nullptr ? native.data() : "");
    error = ENOENT;
    for (int links = 0; !current.empty(); ++links)
    {
        if (links > MaxLinks)
        {
            error = ELOOP;
            break;
        }
        std::string resolved;
        if (Resolve(current, resolved))
        {
            return wxString(resolved.c_str(), *wxConvFileName);
        }
        error = errno;
        if (error != ENOENT)
        {
            break;
        }
        // The last part is missing, or a link to something missing.
        std::string target;
        if (ReadLink(current, target))
        {
            current = target;
            continue;
        }
        const std::string name = NameOf(current);
        if (name.empty() || name == "." || name == "..")
        {
            break;
        }
        if (!Resolve(FolderOf(current), resolved))
        {
            error = errno;
            break;
        }
        return wxString(((resolved == "/" ? "" : resolved) + "/" + name).c_str(), *wxConvFileName);
    }
    return wxString();
}

bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification,
                  wxDateTime* creation)
{
    return wxFileName(path).GetTimes(access, modification, creation);
}

wxDateTime GetModificationTime(const wxString& path)
{
    wxDateTime modification;
    GetFileTimes(path, nullptr, &modification, nullptr);
    return modification;
}

bool SetFileTimes(const wxString& path, const wxDateTime* access, const wxDateTime* modification,
                  const wxDateTime* creation)
{
    return wxFileName(path).SetTimes(access, modification, creation);
}

wxDateTime ModificationTimeOf(int file)
{
    struct stat info;
    if (::fstat(file, &info) != 0)
    {
        return wxDateTime();
    }
    return wxDateTime(info.st_mtime);
}

bool SetFileTimesOf(int file, const wxDateTime* access, const wxDateTime* modification)
{
    const timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
    return ::futimens(file, times) == 0;
}

} // namespace Tamlo::FS
