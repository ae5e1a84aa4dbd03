#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tamlo::FS
{
class CFolderLock;
class CPrivateTempFolder;

// The folder in which one transfer keeps its files: a folder of its own,
// "<prefix>-" and a unique ending, inside the user's private temporary
// folder. It is opened once, when it is made, and held open: everything
// below it is reached through that descriptor, so a folder put in its
// place later (a link to another one) is never written into. It is locked
// while the object lives, so that no other transfer, of this program or of
// another copy of it, clears it or writes into it. On a file system that
// takes no folder locks it is used unlocked: its unique name keeps other
// transfers out of it, and no start clears a folder it cannot lock. The
// folder outlives the object: its owner removes it while still holding it,
// so that nobody starts on it half-removed.
class CTransferFolder
{
public:
    // A folder that an ended transfer left and that could not be removed.
    struct LeftOver
    {
        wxString path;
        int error;
    };

    ~CTransferFolder();
    CTransferFolder(const CTransferFolder&) = delete;
    CTransferFolder& operator=(const CTransferFolder&) = delete;

    // Makes the private folder when missing, removes what ended transfers
    // left there under the prefix (folders whose lock is free), then makes
    // and takes a new folder. None when it cannot be taken; then `reason`
    // says why, and no folder of its tries is left but one that somebody
    // else wrote into before it was opened. The left-overs that stay are
    // added to `stuck` when given.
    static std::unique_ptr<CTransferFolder> Take(const CPrivateTempFolder& parent,
                                                 const wxString& prefix, wxString& reason,
                                                 std::vector<LeftOver>* stuck = nullptr);

    // For texts; the folder is reached through GetDescriptor.
    const wxString& GetPath() const { return m_path; }
    // The folder as it was opened when it was made.
    int GetDescriptor() const;

    // Removes the folder with everything in it, walking from its descriptor,
    // and then the folder itself from the private folder while its name
    // still stands for it. 0, or the error number of what could not be
    // removed.
    [[nodiscard]] int Remove();

    // Calls the function with each new folder's path as soon as it is made,
    // before it is opened, or, given nothing, nobody; returns the function
    // that stood there. For tests, which put something into it there.
    static std::optional<std::function<void(const wxString&)>>
    OverrideOnMade(std::optional<std::function<void(const wxString&)>> call);

private:
    CTransferFolder(const wxString& path, std::unique_ptr<CFolderLock> lock);

    static void RemoveLeftOvers(const wxString& parent, const wxString& prefix,
                                std::vector<LeftOver>* stuck);
    // Makes one new folder and takes it: locked, or unlocked where locks are
    // not possible. None when it is not taken; then `reason` says why, and
    // `again` whether another try may take one.
    static std::unique_ptr<CTransferFolder> TakeNew(const wxString& parent, const wxString& prefix,
                                                    wxString& reason, bool& again);

    wxString m_path;
    // Unlocked when the folder's file system takes no folder locks.
    std::unique_ptr<CFolderLock> m_lock;
};

} // namespace Tamlo::FS
