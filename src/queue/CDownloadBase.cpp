#include "queue/CDownloadBase.h"

#include "protocol/TransferStatus.h"
#include "queue/CProgramFileReader.h"

namespace Queue
{
CDownloadBase::CDownloadBase(Protocol::ProgDump::CProgDump* handler, const wxString& sourceFile,
                             int bank, int program)
    : m_handler(handler), m_sourceFile(sourceFile), m_bank(bank), m_program(program)
{
}

int CDownloadBase::Run()
{
    CProgramFileReader::Program program;
    const wxString error = CProgramFileReader::Read(m_sourceFile, program);
    if (!error.empty())
    {
        SetError(error);
        return FAILED;
    }
    const TransferStatus status = SendData(program.buffer.data(), int(program.length),
                                program.meta.GetParam1(), m_bank, m_program);
    if (status != TransferSuccess)
    {
        SetError("Send failed: " + GetTransferStatusText(status));
        return FAILED;
    }
    return OK;
}
} // namespace Queue
