#pragma once

#include <wx/string.h>

#include <optional>

namespace Tamlo::FS
{

// A folder of the system's temporary folder that belongs to the user alone,
// "<name>-<uid>": the temporary folder is shared by all users, and whatever
// the program keeps there must be out of others' reach.
class CPrivateTempFolder
{
public:
    // The name tells the program's folder from other programs'.
    explicit CPrivateTempFolder(const wxString& name);

    const wxString& GetPath() const { return m_path; }

    // Makes the folder when missing. False when it cannot be made, or when
    // what stands at its name is not a folder of this user that only this
    // user can enter; then `reason` says why.
    [[nodiscard]] bool Make(wxString& reason) const;

    // Puts a folder in the place of the system's temporary folder (TMPDIR,
    // else /tmp), or, given nothing, the system's again; returns the folder
    // that stood there. A seam for tests; the README says why they do not
    // set the environment.
    static std::optional<wxString> OverrideSystemFolder(std::optional<wxString> folder);

private:
    wxString m_path;
};

} // namespace Tamlo::FS
