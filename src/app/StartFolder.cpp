/*
 * Tries the saved working folder, then the documents folder, then the home folder, and skips any
 * candidate that is empty or does not exist. Tests can replace the documents folder through an
 * override that is swapped in and out.
 */
#include "app/StartFolder.h"

#include "app/CApp.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace
{
std::optional<wxString>& DocumentsOverride()
{
    static std::optional<wxString> folder;
    return folder;
}

// The XDG documents folder; the toolkit answers the home folder when none is
// set up.
wxString DocumentsFolder()
{
    if (DocumentsOverride())
        return *DocumentsOverride();
    return wxStandardPaths::Get().GetDocumentsDir();
}
} // namespace

wxString FindStartFolder()
{
    const wxString saved = CApp::GetWorkingDir();
    if (!saved.empty() && Tamlo::FS::DirExists(saved))
        return saved;
    const wxString documents = DocumentsFolder();
    if (!documents.empty() && Tamlo::FS::DirExists(documents))
        return documents;
    // The home folder is the last resort and is returned without a check.
    return wxGetHomeDir();
}

std::optional<wxString> OverrideDocumentsFolder(std::optional<wxString> folder)
{
    DocumentsOverride().swap(folder);
    return folder;
}
