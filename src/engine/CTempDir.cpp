#include "engine/CTempDir.h"

#include "tamlo/fs/FileSystem.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
wxString WithSeparator(const wxString& folder)
{
    const wxString separator = wxFileName::GetPathSeparator();
    return folder.EndsWith(separator) ? folder : folder + separator;
}

std::optional<wxString>& SystemFolderOverride()
{
    static std::optional<wxString> folder;
    return folder;
}

wxString SystemFolder()
{
    return SystemFolderOverride() ? *SystemFolderOverride() : wxStandardPaths::Get().GetTempDir();
}
} // namespace

CTempDir::~CTempDir()
{
    wxLogNull quiet; // what cannot be removed is left; the next transfer clears it
    if (Tamlo::FS::DirExists(m_path))
        Tamlo::FS::RemoveDirRecursive(m_path);
}

wxString CTempDir::PrivateFolder()
{
    const wxString path = WithSeparator(SystemFolder()) +
                          wxString::Format("pellor-manager-%lu", (unsigned long)getuid());
    const wxCharBuffer native = path.fn_str();
    if (mkdir(native, 0700) != 0 && errno != EEXIST)
        return wxString();
    // The temporary folder is shared: whatever stands at the name must be our
    // own folder, not a link planted by somebody else, and closed to others.
    struct stat info;
    if (lstat(native, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return wxString();
    if ((info.st_mode & 077) != 0 && chmod(native, 0700) != 0)
        return wxString();
    return path;
}

std::optional<wxString> CTempDir::OverrideSystemFolder(std::optional<wxString> folder)
{
    SystemFolderOverride().swap(folder);
    return folder;
}

bool CTempDir::Create()
{
    const wxString folder = PrivateFolder();
    if (folder.empty())
        return false;
    m_path = WithSeparator(folder) + ".bank_in_progress";
    // The private folder is the user's own: whatever stands at the name goes,
    // a folder with everything in it, a file or a link as an entry.
    struct stat info;
    const bool notFolder = lstat(m_path.fn_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    const bool cleared =
        notFolder ? Tamlo::FS::RemoveFile(m_path) : Tamlo::FS::RemoveDirRecursive(m_path);
    if (!cleared)
        return false;
    m_created = Tamlo::FS::MakeDirRecursive(m_path);
    return m_created;
}
