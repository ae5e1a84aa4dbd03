#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Queue
{
// Full paths of every file in a folder and its subfolders, hidden entries left
// out, sorted by path so that archives and the send order are reproducible.
wxArrayString ListFolderFiles(const wxString& folder);
} // namespace Queue
