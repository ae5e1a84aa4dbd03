#pragma once

#include "queue/CQueueEntryBase.h"
#include "tamlo/fs/CHeldFolder.h"

#include <wx/arrstr.h>

#include <memory>

namespace Queue
{
// Packs a folder into a bank archive: exactly the files its transfer stored,
// read from the folder the transfer holds open.
class CFolderZip : public CQueueEntryBase
{
public:
    // The source folder stays held while the step lives. storedFiles is the
    // transfer's list of the files it stored; the transfer adds to it while
    // it runs, the step reads it when it runs.
    CFolderZip(const Tamlo::FS::CHeldFolder& sourceFolder, const wxString& archiveFile,
               std::shared_ptr<const wxArrayString> storedFiles);

    [[nodiscard]] int Run() override;
    bool IsSynchronous() const override { return true; }

    // Whether the archive can be created where it will really be written;
    // the error text says why not. Nothing of an existing archive is touched.
    [[nodiscard]] bool CanCreateArchive();

private:
    // The error text when the folder does not hold exactly the stored files.
    wxString CompareWithStored(const wxArrayString& files) const;

    const Tamlo::FS::CHeldFolder m_sourceFolder;
    const wxString m_archiveFile;
    const std::shared_ptr<const wxArrayString> m_storedFiles;
};
} // namespace Queue
