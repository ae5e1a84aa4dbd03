#pragma once

#include "protocol/TransferStatus.h"
#include "queue/CQueueEntryBase.h"
#include "tamlo/fs/CHeldFolder.h"

#include <wx/string.h>

#include <cstddef>

namespace Protocol::ProgDump
{
class CProgDump;
}

namespace Queue
{
class IUpload;

// Gets the program in one slot and stores it as a program file: a new file
// of the target file's name, created in the target folder and written
// through the one descriptor. Nothing that stands at the name, nor a folder
// put at the target file's path since, is written into.
class CUploadBase : public CQueueEntryBase
{
public:
    // The target folder stays held while the step lives; the target file's
    // path serves texts and the listener.
    CUploadBase(Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank, int program,
                const Tamlo::FS::CHeldFolder& targetFolder, const wxString& targetFile);

    [[nodiscard]] int OnData(const Protocol::ProgDump::ProgramData* data) override;
    bool IsSynchronous() const override { return false; }

    // The error text of a program file that was not stored: the reason of
    // the system call that failed, or, where it gave none, how many of the
    // program's bytes were written.
    static wxString WriteFailure(int error, std::size_t written, std::size_t size);

protected:
    // Turns the handler's answer to the request into the step's result.
    [[nodiscard]] Result Requested(TransferStatus transferStatus);

    Protocol::ProgDump::CProgDump* const m_handler;
    IUpload* const m_listener;
    const int m_bank;
    const int m_program;
    const Tamlo::FS::CHeldFolder m_targetFolder;
    const wxString m_targetFile;
};
} // namespace Queue
