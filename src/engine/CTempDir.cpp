#include "engine/CTempDir.h"

#include "tamlo/fs/CFolderLock.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstdlib>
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

// What the name of every transfer folder begins with.
const char* const kNamePrefix = ".bank_in_progress";

// A transfer can lose its new folder to another one's clearing only in the
// moment before it locks it; a few tries are plenty.
constexpr int kTries = 5;
} // namespace

CTempDir::CTempDir() = default;

CTempDir::~CTempDir()
{
    wxLogNull quiet; // what cannot be removed is left; a later transfer clears it
    // Removed while still locked: nobody else starts on it half-removed.
    if (m_created && Tamlo::FS::DirExists(m_path))
        Tamlo::FS::RemoveDirRecursive(m_path);
}

wxString CTempDir::PrivateFolderPath()
{
    return WithSeparator(SystemFolder()) +
           wxString::Format("pellor-manager-%lu", (unsigned long)getuid());
}

wxString CTempDir::PrivateFolder()
{
    const wxString path = PrivateFolderPath();
    wxString reason;
    return MakePrivateFolder(path, reason) ? path : wxString();
}

bool CTempDir::MakePrivateFolder(const wxString& path, wxString& reason)
{
    const auto refuse = [&reason](const wxString& why)
    {
        reason = why;
        return false;
    };
    const wxCharBuffer native = path.fn_str();
    if (mkdir(native, 0700) != 0 && errno != EEXIST)
        return refuse(wxSysErrorMsgStr(errno));
    // The temporary folder is shared: whatever stands at the name must be our
    // own folder, not a link planted by somebody else, and closed to others.
    struct stat info;
    if (lstat(native, &info) != 0)
        return refuse(wxSysErrorMsgStr(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return refuse("not a folder of this user");
    if ((info.st_mode & 077) != 0 && chmod(native, 0700) != 0)
        return refuse(wxSysErrorMsgStr(errno));
    return true;
}

std::optional<wxString> CTempDir::OverrideSystemFolder(std::optional<wxString> folder)
{
    SystemFolderOverride().swap(folder);
    return folder;
}

void CTempDir::RemoveLeftOvers(const wxString& privateFolder)
{
    wxArrayString names;
    {
        wxDir dir(privateFolder);
        wxString name;
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxString(kNamePrefix) + "*",
                                                        wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
             more; more = dir.GetNext(&name))
            names.Add(name);
    }
    for (const wxString& name : names)
    {
        const wxString path = WithSeparator(privateFolder) + name;
        // The private folder is the user's own: a file or a link at such a
        // name goes as an entry, and what a link points to stays.
        struct stat info;
        if (lstat(path.fn_str(), &info) != 0)
            continue;
        if (!S_ISDIR(info.st_mode))
        {
            Tamlo::FS::RemoveFile(path);
            continue;
        }
        // A folder whose lock is free belongs to a transfer that has ended
        // without removing it (a crash); a locked one is in use. Where the
        // file system takes no folder locks, nothing tells the two apart,
        // and the folder stays.
        const Tamlo::FS::CFolderLock lock(path);
        if (lock.IsLocked())
            Tamlo::FS::RemoveDirRecursive(path);
    }
}

bool CTempDir::TakeNewFolder(const wxString& privateFolder, wxString& reason)
{
    wxCharBuffer pattern = (WithSeparator(privateFolder) + kNamePrefix + "-XXXXXX").fn_str();
    if (pattern.data() == nullptr || mkdtemp(pattern.data()) == nullptr)
    {
        reason = wxSysErrorMsgStr(pattern.data() == nullptr ? EILSEQ : errno);
        return false;
    }
    const wxString path(pattern.data(), *wxConvFileName);
    auto lock = std::make_unique<Tamlo::FS::CFolderLock>(path);
    using State = Tamlo::FS::CFolderLock::State;
    switch (lock->GetState())
    {
    case State::Locked:
        if (lock->IsRemoved())
            break;
        m_lock = std::move(lock);
        m_path = path;
        return true;
    case State::Unsupported:
        m_path = path;
        return true;
    case State::Held:
    case State::NoFolder:
        break;
    }
    // Another transfer's start may have taken the folder for a left-over
    // between its making and its locking: it is gone, or about to go.
    // Whoever else would remove it, what this attempt made goes now.
    rmdir(pattern.data());
    const bool unopened = lock->GetState() == State::NoFolder && lock->GetError() != ENOENT;
    reason = unopened ? wxSysErrorMsgStr(lock->GetError()) : wxString("taken by another transfer");
    return false;
}

bool CTempDir::Create()
{
    wxLogNull quiet; // a folder that cannot be made is reported by the caller
    const wxString folder = PrivateFolderPath();
    wxString reason;
    if (MakePrivateFolder(folder, reason))
    {
        RemoveLeftOvers(folder);
        for (int attempt = 0; attempt < kTries && !m_created; ++attempt)
            m_created = TakeNewFolder(folder, reason);
    }
    m_failure = m_created ? wxString() : folder + ": " + reason;
    return m_created;
}
