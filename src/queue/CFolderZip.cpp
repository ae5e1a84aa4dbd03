#include "queue/CFolderZip.h"

#include "queue/CDummy.h"
#include "queue/FolderListing.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/zip/CZip.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace Queue
{
CFolderZip::CFolderZip(const wxString& sourceFolder, const wxString& archiveFile)
    : m_sourceFolder(sourceFolder), m_archiveFile(archiveFile)
{
}

int CFolderZip::Run()
{
    if (!Tamlo::FS::DirExists(m_sourceFolder))
    {
        SetError("Source folder does not exist");
        return FAILED;
    }
    const wxArrayString files = ListFolderFiles(m_sourceFolder);
    if (files.empty())
    {
        SetError("Bank does not contain any files");
        return FAILED;
    }
    // The archive is written under a fresh name beside its place and moved
    // there only when whole, so a failure leaves no partial archive and keeps
    // the one that was there.
    const wxFileName target(m_archiveFile);
    const wxString partial = wxFileName::CreateTempFileName(
        wxFileName(target.GetPath(), "." + target.GetFullName() + "-").GetFullPath());
    if (partial.empty())
    {
        SetError("Unable to create archive");
        return FAILED;
    }
    Tamlo::Zip::CZip zip(partial, &CDummy::Instance());
    if (zip.Zip(files, m_sourceFolder) != 0 || !wxRenameFile(partial, m_archiveFile, true))
    {
        Tamlo::FS::RemoveFile(partial);
        SetError("Unable to create archive");
        return FAILED;
    }
    return OK;
}
} // namespace Queue
