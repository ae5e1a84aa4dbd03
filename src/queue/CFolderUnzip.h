#pragma once

#include "queue/CQueueEntryBase.h"
#include "tamlo/fs/CHeldFolder.h"
#include "tamlo/zip/CZip.h"

#include <wx/string.h>

#include <vector>

namespace Queue
{
// Unpacks a bank archive into a folder. The manager runs it at once, then
// reads the files it unpacked (CProgramFolderReader) before it builds a
// send queue. Hidden entries are neither counted nor unpacked; an archive
// with more files, or larger ones, than the limits is refused before
// anything is written. The folder is opened once, a link at its path refused,
// and the archive written below it.
class CFolderUnzip : public CQueueEntryBase
{
public:
    // The destination folder stays held while the step lives.
    CFolderUnzip(const wxString& archiveFile, const Tamlo::FS::CHeldFolder& destinationFolder,
                 int maxFiles, int maxFileSize);

    [[nodiscard]] int Run() override;
    bool IsSynchronous() const override { return true; }

    // Why the archive did not unpack, and the files its directory lists.
    Tamlo::Zip::CZip::Problem GetProblem() const { return m_problem; }
    const wxString& GetReason() const { return m_reason; }
    int GetFileCount() const { return m_fileCount; }
    // The files that Run wrote below the folder.
    const std::vector<Tamlo::Zip::CZip::WrittenFile>& GetWrittenFiles() const { return m_written; }

private:
    // The archive did not unpack: why, in the system's words when it said.
    int Refuse(Tamlo::Zip::CZip::Problem problem, const wxString& reason);

    const wxString m_archiveFile;
    const Tamlo::FS::CHeldFolder m_destinationFolder;
    const Tamlo::Zip::CZip::UnzipRules m_rules;
    Tamlo::Zip::CZip::Problem m_problem = Tamlo::Zip::CZip::Problem::None;
    wxString m_reason;
    int m_fileCount = 0;
    std::vector<Tamlo::Zip::CZip::WrittenFile> m_written;
};
} // namespace Queue
