#pragma once

#include "queue/CQueueEntryBase.h"
#include "tamlo/zip/CZip.h"

#include <wx/arrstr.h>

namespace Queue
{
// Unpacks a bank archive into a folder and lists every file in it. The
// manager runs it at once, before it builds a send queue.
class CFolderUnzip : public CQueueEntryBase
{
public:
    CFolderUnzip(const wxString& archiveFile, const wxString& destinationFolder);

    [[nodiscard]] int Run() override;
    bool IsSynchronous() const override { return true; }

    // Full paths, sorted; filled by a successful Run.
    const wxArrayString& GetFiles() const { return m_files; }
    // Why the archive did not unpack.
    Tamlo::Zip::CZip::Problem GetProblem() const { return m_problem; }
    const wxString& GetReason() const { return m_reason; }

private:
    const wxString m_archiveFile;
    const wxString m_destinationFolder;
    wxArrayString m_files;
    Tamlo::Zip::CZip::Problem m_problem = Tamlo::Zip::CZip::Problem::None;
    wxString m_reason;
};
} // namespace Queue
