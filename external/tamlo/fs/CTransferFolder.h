#pragma once

#include <wx/string.h>

#include <memory>

namespace Tamlo::FS
{
class CFolderLock;
class CPrivateTempFolder;

// The folder in which one transfer keeps its files: a folder of its own,
// "<prefix>-" and a unique ending, inside the user's private temporary
// folder. It is locked while the object lives, so that no other transfer, of
// this program or of another copy of it, clears it or writes into it. On a
// file system that takes no folder locks it is used unlocked: its unique name
// keeps other transfers out of it, and no start clears a folder it cannot
// lock. The folder outlives the object: its owner removes it while still
// holding it, so that nobody starts on it half-removed.
class CTransferFolder
{
public:
    ~CTransferFolder();
    CTransferFolder(const CTransferFolder&) = delete;
    CTransferFolder& operator=(const CTransferFolder&) = delete;

    // Makes the private folder when missing, removes what ended transfers
    // left there under the prefix (folders whose lock is free), then makes
    // and takes a new folder. None when it cannot be taken; then no folder of
    // its tries is left and `reason` says why.
    static std::unique_ptr<CTransferFolder> Take(const CPrivateTempFolder& parent,
                                                 const wxString& prefix, wxString& reason);

    const wxString& GetPath() const { return m_path; }

private:
    CTransferFolder(const wxString& path, std::unique_ptr<CFolderLock> lock);

    static void RemoveLeftOvers(const wxString& parent, const wxString& prefix);
    // Makes one new folder and takes it: locked, or unlocked where locks are
    // not possible. None when it is not taken; then it is gone and `reason`
    // says why.
    static std::unique_ptr<CTransferFolder> TakeNew(const wxString& parent, const wxString& prefix,
                                                    wxString& reason);

    wxString m_path;
    // None when the folder's file system takes no folder locks.
    std::unique_ptr<CFolderLock> m_lock;
};

} // namespace Tamlo::FS
