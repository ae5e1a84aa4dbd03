#pragma once

#include "engine/CTempDir.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <vector>

// The transfer folders that stand in the user's private folder now.
inline std::vector<wxString> TransferFolders()
{
    std::vector<wxString> folders;
    const wxString parent = CTempDir::PrivateFolder();
    wxDir dir(parent);
    wxString name;
    for (bool more =
             dir.IsOpened() && dir.GetFirst(&name, ".bank_in_progress*", wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        folders.push_back(parent + wxFileName::GetPathSeparator() + name);
    return folders;
}
