#pragma once

#include <wx/string.h>

#include <optional>

// The folder in which a bank transfer keeps its program files:
// ".bank_in_progress" inside a folder of the system's temporary folder that
// belongs to the user alone. Destroying the record removes the folder.
class CTempDir
{
public:
    CTempDir() = default;
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Clears what an earlier transfer left and makes the folder empty and new.
    // False when the folder cannot be made, or when old files in it cannot
    // all be removed, since a get would pack them with its own programs.
    [[nodiscard]] bool Create();

    const wxString& GetPath() const { return m_path; }
    bool IsCreated() const { return m_created; }

    // The user's private folder inside the system's temporary folder, made
    // when missing; empty when it cannot be made, or when what stands at its
    // name is not a folder of this user that only this user can enter.
    static wxString PrivateFolder();
    // Puts a folder in the place of the system's temporary folder (TMPDIR,
    // else /tmp), or, given nothing, the system's again; returns the folder
    // that stood there. For tests, which must not set the environment while
    // the toolkit's threads read it.
    static std::optional<wxString> OverrideSystemFolder(std::optional<wxString> folder);

private:
    wxString m_path;
    bool m_created = false;
};
