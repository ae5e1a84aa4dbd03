#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

namespace Tamlo::FS
{

// A folder held open, below which the steps of a transfer work. The
// descriptor is borrowed: the folder's owner keeps it open while anything
// holds this. Everything below the folder is reached through the
// descriptor, so it stays the same folder wherever it is moved and whatever
// is put at its path; the path names it in texts and serves nothing else.
class CHeldFolder
{
public:
    CHeldFolder(int descriptor, const wxString& path) : m_descriptor(descriptor), m_path(path) {}

    int GetDescriptor() const { return m_descriptor; }
    // For texts only: it may lead elsewhere by now.
    const wxString& GetPath() const { return m_path; }

    // Whether the folder still exists: it can be looked at through its
    // descriptor and still has a name. A removed folder has none; a moved
    // one is still the folder held.
    [[nodiscard]] bool Exists() const;

    // A descriptor of its own for the same folder; not open when none can be
    // had, and then error says why.
    [[nodiscard]] CFileDescriptor Open(int& error) const;

private:
    int m_descriptor;
    wxString m_path;
};

} // namespace Tamlo::FS
