/*
 * Runs one send step: the program read and checked before the queue was built goes to its bank and
 * slot through the subclass's SendData, and any status other than success becomes the step's
 * error.
 */
#include "queue/CDownloadBase.h"

#include "protocol/TransferStatus.h"

#include <utility>

namespace Queue
{
CDownloadBase::CDownloadBase(Protocol::ProgDump::CProgDump* handler,
                             CProgramFileReader::Program checked, int bank, int program)
    : m_handler(handler), m_checked(std::move(checked)), m_bank(bank), m_program(program)
{
}

int CDownloadBase::Run()
{
    // Only the first length bytes of the buffer are sent, with the file's Param1 as the extra
    // value.
    const TransferStatus status = SendData(m_checked.buffer.data(), int(m_checked.length),
                                           m_checked.meta.GetParam1(), m_bank, m_program);
    if (status != TransferSuccess)
    {
        SetError("Send failed: " + GetTransferStatusText(status));
        return FAILED;
    }
    return OK;
}
} // namespace Queue
