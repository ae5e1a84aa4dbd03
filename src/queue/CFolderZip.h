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

    // Whether the archive can be created where it will really be written;
    // the error text says why not. Nothing of an existing archive is touched.
    [[nodiscard]] bool CanCreateArchive();

private:
    const wxString m_sourceFolder;
    const wxString m_archiveFile;
};
} // namespace Queue
