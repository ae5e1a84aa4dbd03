#include "queue/CFolderUnzip.h"

#include "queue/CDummy.h"
#include "tamlo/fs/CFileDescriptor.h"

#include <wx/log.h>

namespace Queue
{
CFolderUnzip::CFolderUnzip(const wxString& archiveFile,
                           const Tamlo::FS::CHeldFolder& destinationFolder, int maxFiles,
                           int maxFileSize)
    : m_archiveFile(archiveFile),
      m_destinationFolder(destinationFolder), m_rules{size_t(maxFiles), maxFileSize, true}
{
}

int CFolderUnzip::Run()
{
    // The step reports a failure in its own words; the toolkit's log
    // would show a second box beside it.
    wxLogNull quiet;
    // Every file is written below the folder the transfer holds, wherever it
    // is and whatever stands at its path meanwhile.
    if (!m_destinationFolder.Exists())
    {
        const wxString missing = "Destination folder does not exist";
        Refuse(Tamlo::Zip::CZip::Problem::CannotWrite, missing);
        SetError(missing);
        return FAILED;
    }
    int error = 0;
    const Tamlo::FS::CFileDescriptor destination = m_destinationFolder.Open(error);
    if (!destination.IsOpen())
        return Refuse(Tamlo::Zip::CZip::Problem::CannotWrite, wxSysErrorMsgStr(error));
    Tamlo::Zip::CZip zip(m_archiveFile, &CDummy::Instance());
    const int32_t result = zip.Unzip(destination, m_destinationFolder.GetPath(), m_rules);
    m_fileCount = int(zip.GetFileCount());
    m_written = zip.GetWrittenFiles();
    if (result != Tamlo::Zip::CZip::Done)
        return Refuse(zip.GetProblem(), zip.GetReason());
    return OK;
}

int CFolderUnzip::Refuse(Tamlo::Zip::CZip::Problem problem, const wxString& reason)
{
    m_problem = problem;
    m_reason = reason;
    SetError(reason.empty() ? wxString("Unable to unzip archive")
                            : "Unable to unzip archive: " + reason);
    return FAILED;
}
} // namespace Queue
