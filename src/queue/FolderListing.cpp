#include "queue/FolderListing.h"

#include <wx/dir.h>

namespace Queue
{
wxArrayString ListFolderFiles(const wxString& folder)
{
    wxArrayString files;
    // An empty spec, not "*.*": that one skips names without a point here.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    files.Sort();
    return files;
}
} // namespace Queue
