#include "app/StartFolder.h"

#include "app/CApp.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

wxString FindStartFolder()
{
    const wxString saved = CApp::GetWorkingDir();
    if (!saved.empty() && Tamlo::FS::DirExists(saved))
        return saved;
    // The XDG documents folder, or the home folder when none is set up.
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    if (!documents.empty() && Tamlo::FS::DirExists(documents))
        return documents;
    return wxGetHomeDir();
}
