#include "queue/CFolderZip.h"

#include "queue/CDummy.h"
#include "queue/FolderListing.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CZip.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

// 0 when both descriptors are of one file; else the error number of a file
// that could not be looked at, or ENOENT.
int OneFile(int first, int second)
{
    struct stat one;
    struct stat other;
    if (::fstat(first, &one) != 0 || ::fstat(second, &other) != 0)
        return errno;
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino ? 0 : ENOENT;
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
    if (!Tamlo::FS::DirExists(m_sourceFolder.GetPath()))
    {
        SetError("Source folder does not exist");
        return FAILED;
    }
    // The folder's path must still name the folder the transfer stored its
    // files in: a link or another folder put there is not what was stored.
    // Once it is found to be the same, every file is read through it,
    // whatever stands at the path meanwhile.
    int error = 0;
    const Tamlo::FS::CFileDescriptor source =
        Tamlo::FS::EnterFolderAt(AT_FDCWD, m_sourceFolder.GetPath().fn_str(),
                                 Tamlo::FS::Links::NotFollowed, Tamlo::FS::Missing::Fail, error);
    if (source.IsOpen())
        error = OneFile(source.Get(), m_sourceFolder.GetDescriptor());
    if (error != 0)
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
