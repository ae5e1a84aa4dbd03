#pragma once

#include "protocol/TransferStatus.h"
#include "queue/CProgramFileReader.h"
#include "queue/CQueueEntryBase.h"

namespace Protocol::ProgDump
{
class CProgDump;
}

namespace Queue
{
// Sends one program, as its file was read and checked, to a slot of the
// instrument. The file is not read again: one put in its place meanwhile is
// never sent.
class CDownloadBase : public CQueueEntryBase
{
public:
    CDownloadBase(Protocol::ProgDump::CProgDump* handler, CProgramFileReader::Program checked,
                  int bank, int program);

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
    const CProgramFileReader::Program m_checked;
    const int m_bank;
    const int m_program;
};
} // namespace Queue
