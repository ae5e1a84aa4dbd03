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
// another copy of it, clears it or writes into it. Destroying the record
// removes the folder.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Removes what ended transfers left (folders whose lock is free), then
    // makes and locks a new empty folder. False when it cannot be made.
    [[nodiscard]] bool Create();

    const wxString& GetPath() const { return m_path; }
    bool IsCreated() const { return m_created; }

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
    static void RemoveLeftOvers(const wxString& privateFolder);

    wxString m_path;
    bool m_created = false;
    std::unique_ptr<Tamlo::FS::CFolderLock> m_lock;
};
