#include "queue/CFolderUnzip.h"

#include "queue/CDummy.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>

namespace Queue
{
CFolderUnzip::CFolderUnzip(const wxString& archiveFile, const wxString& destinationFolder,
                           int maxFiles, int maxFileSize)
    : m_archiveFile(archiveFile),
      m_destinationFolder(destinationFolder), m_rules{size_t(maxFiles), maxFileSize, true}
{
}

int CFolderUnzip::Run()
{
    // The step reports a failure in its own words; the toolkit's log
    // would show a second box beside it.
    wxLogNull quiet;
    if (!Tamlo::FS::DirExists(m_destinationFolder))
    {
        SetError("Destination folder does not exist");
        return FAILED;
    }
    Tamlo::Zip::CZip zip(m_archiveFile, &CDummy::Instance());
    const int32_t result = zip.Unzip(m_destinationFolder, m_rules);
    m_fileCount = int(zip.GetFileCount());
    if (result != Tamlo::Zip::CZip::Done)
    {
        m_problem = zip.GetProblem();
        m_reason = zip.GetReason();
        SetError(m_reason.empty() ? wxString("Unable to unzip archive")
                                  : "Unable to unzip archive: " + m_reason);
        return FAILED;
    }
    return OK;
}
} // namespace Queue
