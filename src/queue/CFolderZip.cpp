#include "queue/CFolderZip.h"

#include "queue/CDummy.h"
#include "queue/FolderListing.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/zip/CZip.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <utility>

namespace Queue
{
namespace
{
wxString CannotCreate(const Tamlo::Zip::CZip& zip)
{
    const wxString text = "Unable to create archive";
    return zip.GetReason().empty() ? text : text + ": " + zip.GetReason();
}
} // namespace

CFolderZip::CFolderZip(const Tamlo::FS::CHeldFolder& sourceFolder, const wxString& archiveFile,
                       std::shared_ptr<const wxArrayString> storedFiles)
    : m_sourceFolder(sourceFolder), m_archiveFile(archiveFile),
      m_storedFiles(std::move(storedFiles))
{
}

bool CFolderZip::CanCreateArchive()
{
    Tamlo::Zip::CZip zip(m_archiveFile, &CDummy::Instance());
    if (zip.CanCreate())
        return true;
    SetError(CannotCreate(zip));
    return false;
}

int CFolderZip::Run()
{
    // The step reports a failure in its own words; the toolkit's log
    // would show a second box beside it.
    wxLogNull quiet;
    // The folder the transfer stored into, wherever it is now: moved, it
    // still holds the programs; what stands at its path is no part of it.
    if (!m_sourceFolder.Exists())
    {
        SetError("Source folder does not exist");
        return FAILED;
    }
    int error = 0;
    const Tamlo::FS::CFileDescriptor source = m_sourceFolder.Open(error);
    if (!source.IsOpen())
    {
        SetError(ListingFailure(error));
        return FAILED;
    }
    wxArrayString files;
    // A folder that cannot be read is no empty bank.
    const int listing = ListFolderFiles(source.Get(), m_sourceFolder.GetPath(), files);
    if (listing != 0)
    {
        SetError(ListingFailure(listing));
        return FAILED;
    }
    if (files.empty())
    {
        SetError("Bank does not contain any files");
        return FAILED;
    }
    // The status counts what was stored: an archive with more or fewer
    // programs would say less than it claims.
    const wxString mismatch = CompareWithStored(files);
    if (!mismatch.empty())
    {
        SetError(mismatch);
        return FAILED;
    }
    // CZip writes the archive under another name and moves it into place
    // only when whole and on disk, so a failure before that keeps the
    // archive that was there.
    // The listing names each file by the folder's path and its path below it.
    const size_t below = Tamlo::FS::WithSeparator(m_sourceFolder.GetPath()).length();
    wxArrayString names;
    for (const wxString& file : files)
        names.Add(file.Mid(below));
    Tamlo::Zip::CZip zip(m_archiveFile, &CDummy::Instance());
    if (zip.Zip(names, source) != Tamlo::Zip::CZip::Done)
    {
        // The new archive is in place then; only whether it survives a
        // crash is in doubt.
        if (zip.GetProblem() == Tamlo::Zip::CZip::Problem::NotSynced)
            SetDoubt("the system could not confirm that it is on disk: " + zip.GetReason());
        else
            SetError(CannotCreate(zip));
        return FAILED;
    }
    return OK;
}

wxString CFolderZip::CompareWithStored(const wxArrayString& files) const
{
    for (const wxString& file : files)
        if (m_storedFiles->Index(file) == wxNOT_FOUND)
            return wxString::Format("File %s was not stored by this transfer",
                                    wxFileName(file).GetFullName());
    for (const wxString& file : *m_storedFiles)
        if (files.Index(file) == wxNOT_FOUND)
            return wxString::Format("Stored file %s is missing", wxFileName(file).GetFullName());
    return wxString();
}
} // namespace Queue
