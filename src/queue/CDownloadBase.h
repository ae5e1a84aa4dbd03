#pragma once

#include "protocol/TransferStatus.h"
#include "queue/CQueueEntryBase.h"

namespace Protocol::ProgDump
{
class CProgDump;
}

namespace Queue
{
// Reads one program file and sends its program to a slot of the instrument.
class CDownloadBase : public CQueueEntryBase
{
public:
    CDownloadBase(Protocol::ProgDump::CProgDump* handler, const wxString& sourceFile, int bank,
                  int program);

    [[nodiscard]] int Run() override;
    bool IsSynchronous() const override { return false; }

    // The slot the program goes to.
    int GetProgram() const { return m_program; }

protected:
    // Hands the program to the handler.
    [[nodiscard]] virtual TransferStatus SendData(const unsigned char* data, int length, int extra,
                                                  int bank, int program) = 0;

    Protocol::ProgDump::CProgDump* const m_handler;

private:
    const wxString m_sourceFile;
    const int m_bank;
    const int m_program;
};
} // namespace Queue
