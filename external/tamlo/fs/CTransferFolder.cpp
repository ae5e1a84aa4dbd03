#include "tamlo/fs/CTransferFolder.h"

#include "tamlo/fs/CFolderLock.h"
#include "tamlo/fs/CPrivateTempFolder.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/dir.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Tamlo::FS
{
namespace
{
// A transfer can lose its new folder to another one's clearing only in the
// moment before it locks it; a few tries are plenty.
constexpr int kTries = 5;
} // namespace

CTransferFolder::CTransferFolder(const wxString& path, std::unique_ptr<CFolderLock> lock)
    : m_path(path), m_lock(std::move(lock))
{
}

CTransferFolder::~CTransferFolder() = default;

std::unique_ptr<CTransferFolder> CTransferFolder::Take(const CPrivateTempFolder& parent,
                                                       const wxString& prefix, wxString& reason)
{
    wxLogNull quiet; // what goes wrong is told through `reason`
    std::unique_ptr<CTransferFolder> folder;
    if (!parent.Make(reason))
        return folder;
    RemoveLeftOvers(parent.GetPath(), prefix);
    for (int attempt = 0; attempt < kTries && !folder; ++attempt)
        folder = TakeNew(parent.GetPath(), prefix, reason);
    return folder;
}

void CTransferFolder::RemoveLeftOvers(const wxString& parent, const wxString& prefix)
{
    wxArrayString names;
    {
        wxDir dir(parent);
        wxString name;
        for (bool more = dir.IsOpened() &&
                         dir.GetFirst(&name, prefix + "*", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
             more; more = dir.GetNext(&name))
            names.Add(name);
    }
    for (const wxString& name : names)
    {
        const wxString path = WithSeparator(parent) + name;
        // The private folder is the user's own: a file or a link at such a
        // name goes as an entry, and what a link points to stays.
        struct stat info;
        if (lstat(path.fn_str(), &info) != 0)
            continue;
        if (!S_ISDIR(info.st_mode))
        {
            RemoveFile(path);
            continue;
        }
        // A folder whose lock is free belongs to a transfer that has ended
        // without removing it (a crash); a locked one is in use. Where the
        // file system takes no folder locks, nothing tells the two apart,
        // and the folder stays.
        const CFolderLock lock(path);
        if (lock.IsLocked())
            RemoveDirRecursive(path);
    }
}

std::unique_ptr<CTransferFolder> CTransferFolder::TakeNew(const wxString& parent,
                                                          const wxString& prefix, wxString& reason)
{
    wxCharBuffer pattern = (WithSeparator(parent) + prefix + "-XXXXXX").fn_str();
    if (pattern.data() == nullptr || mkdtemp(pattern.data()) == nullptr)
    {
        reason = wxSysErrorMsgStr(pattern.data() == nullptr ? EILSEQ : errno);
        return nullptr;
    }
    const wxString path(pattern.data(), *wxConvFileName);
    auto lock = std::make_unique<CFolderLock>(path);
    switch (lock->GetState())
    {
    case CFolderLock::State::Locked:
        if (lock->IsRemoved())
            break;
        return std::unique_ptr<CTransferFolder>(new CTransferFolder(path, std::move(lock)));
    case CFolderLock::State::Unsupported:
        return std::unique_ptr<CTransferFolder>(new CTransferFolder(path, nullptr));
    case CFolderLock::State::Held:
    case CFolderLock::State::NoFolder:
        break;
    }
    // Another transfer's start may have taken the folder for a left-over
    // between its making and its locking: it is gone, or about to go.
    // Whoever else would remove it, what this attempt made goes now.
    rmdir(pattern.data());
    const bool unopened =
        lock->GetState() == CFolderLock::State::NoFolder && lock->GetError() != ENOENT;
    reason = unopened ? wxSysErrorMsgStr(lock->GetError()) : wxString("taken by another transfer");
    return nullptr;
}

} // namespace Tamlo::FS
