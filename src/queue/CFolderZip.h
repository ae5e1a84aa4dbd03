#pragma once

#include "queue/CQueueEntryBase.h"

namespace Queue
{
// Packs a folder into a bank archive.
class CFolderZip : public CQueueEntryBase
{
public:
    CFolderZip(const wxString& sourceFolder, const wxString& archiveFile);

    [[nodiscard]] int Run() override;
    bool IsSynchronous() const override { return true; }

private:
    const wxString m_sourceFolder;
    const wxString m_archiveFile;
};
} // namespace Queue
