#include "tamlo/fs/FileSystem.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Tamlo::FS
{

namespace
{

// A folder itself, not a symbolic link to one.
bool IsRealDir(const wxString& path)
{
    return wxFileName::Exists(path, wxFILE_EXISTS_DIR | wxFILE_EXISTS_NO_FOLLOW);
}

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
    wxFileName parent = wxFileName::DirName(WithSeparator(path));
    if (parent.GetDirCount() > 0)
    {
        parent.RemoveLastDir();
    }
    // A missing folder directly below the root is never made.
    if (parent.GetDirCount() > 1 && !DirExists(parent.GetPath(wxPATH_GET_VOLUME)))
    {
        MakeDirRecursive(parent.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));
    }
    return wxMkdir(path, 0777);
}

bool RemoveDirRecursive(const wxString& path)
{
    if (path.length() <= 3 || IsRoot(path))
    {
        return false;
    }
    wxString bare = path;
    while (bare.length() > 1 && bare.Last() == wxFileName::GetPathSeparator())
    {
        bare.RemoveLast();
    }
    // A link in place of the folder goes as an entry; its target stays.
    if (IsSymlink(bare))
    {
        return RemoveFile(bare);
    }
    if (!DirExists(path))
    {
        return true;
    }
    const wxString dirPath = WithSeparator(path);
    {
        wxDir dir(dirPath);
        if (!dir.IsOpened())
        {
            return false;
        }
        wxString name;
        bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        while (more)
        {
            const wxString full = dirPath + name;
            const bool removed = IsRealDir(full) ? RemoveDirRecursive(full) : RemoveFile(full);
            if (!removed)
            {
                return false;
            }
            more = dir.GetNext(&name);
        }
    }
    return wxFileName::Rmdir(dirPath);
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

} // namespace Tamlo::FS
