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
#include <utility>

namespace Tamlo::FS
{
namespace
{
// A transfer can lose its new folder to another one's clearing only in the
// moment before it locks it; a few tries are plenty.
constexpr int kTries = 5;

std::optional<std::function<void(const wxString&)>>& OnMadeOverride()
{
    static std::optional<std::function<void(const wxString&)>> call;
    return call;
}
} // namespace

CTransferFolder::CTransferFolder(const wxString& path, std::unique_ptr<CFolderLock> lock)
    : m_path(path), m_lock(std::move(lock))
{
}

CTransferFolder::~CTransferFolder() = default;

int CTransferFolder::GetDescriptor() const
{
    return m_lock->GetDescriptor();
}

int CTransferFolder::Remove()
{
    return RemoveFolder(GetDescriptor(), m_path);
}

std::unique_ptr<CTransferFolder> CTransferFolder::Take(const CPrivateTempFolder& parent,
                                                       const wxString& prefix, wxString& reason,
                                                       std::vector<LeftOver>* stuck)
{
    wxLogNull quiet; // what goes wrong is told through `reason`
    std::unique_ptr<CTransferFolder> folder;
    if (!parent.Make(reason))
        return folder;
    RemoveLeftOvers(parent.GetPath(), prefix, stuck);
    bool again = true;
    for (int attempt = 0; attempt < kTries && !folder && again; ++attempt)
        folder = TakeNew(parent.GetPath(), prefix, reason, again);
    return folder;
}

void CTransferFolder::RemoveLeftOvers(const wxString& parent, const wxString& prefix,
                                      std::vector<LeftOver>* stuck)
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
        if (!lock.IsLocked())
            continue;
        const int error = RemoveFolder(lock.GetDescriptor(), path);
        if (error != 0 && stuck != nullptr)
            stuck->push_back({path, error});
    }
}

std::unique_ptr<CTransferFolder> CTransferFolder::TakeNew(const wxString& parent,
                                                          const wxString& prefix, wxString& reason,
                                                          bool& again)
{
    wxCharBuffer pattern = (WithSeparator(parent) + prefix + "-XXXXXX").fn_str();
    if (pattern.data() == nullptr || mkdtemp(pattern.data()) == nullptr)
    {
        reason = wxSysErrorMsgStr(pattern.data() == nullptr ? EILSEQ : errno);
        return nullptr;
    }
    const wxString path(pattern.data(), *wxConvFileName);
    if (OnMadeOverride())
        (*OnMadeOverride())(path);
    auto lock = std::make_unique<CFolderLock>(path);
    const CFolderLock::State state = lock->GetState();
    if ((state == CFolderLock::State::Locked && !lock->IsRemoved()) ||
        state == CFolderLock::State::Unsupported)
    {
        // What stands in a folder made a moment ago was put there by
        // somebody else: none of it is used, nor removed.
        int error;
        if (IsEmptyFolder(lock->GetDescriptor(), error))
            return std::unique_ptr<CTransferFolder>(new CTransferFolder(path, std::move(lock)));
        reason = wxSysErrorMsgStr(error != 0 ? error : ENOTEMPTY);
        again = false;
        return nullptr;
    }
    // Another transfer's start may have taken the folder for a left-over
    // between its making and its locking: it is gone, or about to go.
    // Whoever else would remove it, what this attempt made goes now.
    rmdir(pattern.data());
    const bool unopened = state == CFolderLock::State::NoFolder && lock->GetError() != ENOENT;
    reason = unopened ? wxSysErrorMsgStr(lock->GetError()) : wxString("taken by another transfer");
    return nullptr;
}

std::optional<std::function<void(const wxString&)>>
CTransferFolder::OverrideOnMade(std::optional<std::function<void(const wxString&)>> call)
{
    OnMadeOverride().swap(call);
    return call;
}

} // namespace Tamlo::FS
