#pragma once

#include "queue/CQueueEntryBase.h"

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

private:
    const wxString m_archiveFile;
    const wxString m_destinationFolder;
    wxArrayString m_files;
};
} // namespace Queue
