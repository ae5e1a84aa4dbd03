#pragma once

#include <wx/string.h>

#include <memory>
#include <optional>

namespace Tamlo::FS
{
class CFolderLock;
}

// The folder in which one bank transfer keeps its program files: a folder of
// its own, ".bank_in_progress-" and a unique ending, inside a folder of the
// system's temporary folder that belongs to the user alone. It is locked
// while the record lives, so that no other transfer, of this program or of
// another copy of it, clears it or writes into it. On a file system that
// takes no folder locks it is used unlocked: its unique name keeps other
// transfers out of it, and no start clears a folder it cannot lock.
// Destroying the record removes the folder.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Removes what ended transfers left (folders whose lock is free), then
    // makes and locks a new empty folder. False when it cannot be made;
    // no folder of its tries is left then.
    [[nodiscard]] bool Create();

    const wxString& GetPath() const { return m_path; }
    bool IsCreated() const { return m_created; }
    // Why the last Create failed, as "<folder>: <reason>"; empty when it
    // did not fail.
    const wxString& GetFailure() const { return m_failure; }

    // The user's private folder inside the system's temporary folder, made
    // when missing; empty when it cannot be made, or when what stands at its
    // name is not a folder of this user that only this user can enter.
    static wxString PrivateFolder();
    // Puts a folder in the place of the system's temporary folder (TMPDIR,
    // else /tmp), or, given nothing, the system's again; returns the folder
    // that stood there. A seam for tests; the README says why they do not
    // set the environment.
    static std::optional<wxString> OverrideSystemFolder(std::optional<wxString> folder);

private:
    static wxString PrivateFolderPath();
    // Makes the private folder when missing; false when it cannot be made
    // or is not to be used, and then `reason` says why.
    static bool MakePrivateFolder(const wxString& path, wxString& reason);
    static void RemoveLeftOvers(const wxString& privateFolder);
    // Makes one new folder in the private folder and takes it: locked, or
    // unlocked where locks are not possible. False when it is not taken;
    // then it is gone and `reason` says why.
    bool TakeNewFolder(const wxString& privateFolder, wxString& reason);

    wxString m_path;
    bool m_created = false;
    wxString m_failure;
    // None when the folder's file system takes no folder locks.
    std::unique_ptr<Tamlo::FS::CFolderLock> m_lock;
};
