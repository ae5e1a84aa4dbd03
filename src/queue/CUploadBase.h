#pragma once

#include "protocol/TransferStatus.h"
#include "queue/CQueueEntryBase.h"

namespace Protocol::ProgDump
{
class CProgDump;
}

namespace Queue
{
class IUpload;

// Gets the program in one slot and stores it as a program file.
class CUploadBase : public CQueueEntryBase
{
public:
    CUploadBase(Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank, int program,
                const wxString& targetFile);

    [[nodiscard]] int OnData(const Protocol::ProgDump::ProgramData* data) override;
    bool IsSynchronous() const override { return false; }

protected:
    // Turns the handler's answer to the request into the step's result.
    [[nodiscard]] Result Requested(TransferStatus transferStatus);

    Protocol::ProgDump::CProgDump* const m_handler;
    IUpload* const m_listener;
    const int m_bank;
    const int m_program;
    const wxString m_targetFile;
};
} // namespace Queue
