#include "queue/CDownloadBase.h"

#include "protocol/TransferStatus.h"
#include "queue/BankFileType.h"
#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/filestream/CMetaData.h"
#include "tamlo/filestream/FileStreamError.h"

#include <wx/log.h>

#include <vector>

namespace Queue
{
CDownloadBase::CDownloadBase(Protocol::ProgDump::CProgDump* handler, const wxString& sourceFile,
                             int bank, int program)
    : m_handler(handler), m_sourceFile(sourceFile), m_bank(bank), m_program(program)
{
}

int CDownloadBase::Run()
{
    // The step reports a failure in its own words; the toolkit's log
    // would show a second box beside it.
    wxLogNull quiet;
    Tamlo::FileStream::CMetaData meta;
    Tamlo::FileStream::CBINFileInputStream file(m_sourceFile, &meta, false);
    if (!file.IsOk())
    {
        SetError("Unable to open file " + m_sourceFile + ": " +
                 Tamlo::FileStream::GetFileStreamErrorText(file.GetError()));
        return FAILED;
    }
    // The type the file's tag names decides how much of it is sent.
    const BankFileType* const type = BankFileType::WithTag(meta.GetTag());
    const wxFileOffset length =
        type ? wxFileOffset(type->SentLength(size_t(file.GetLength()))) : file.GetLength();
    std::vector<unsigned char> buffer(length * 8 / 7);
    file.Read(buffer.data(), length);
    if (file.LastRead() != size_t(length))
    {
        SetError("Unable to open file " + m_sourceFile + ": " +
                 Tamlo::FileStream::GetFileStreamErrorText(Tamlo::FileStream::FSE_STREAM_READ));
        return FAILED;
    }
    const int status = SendData(buffer.data(), int(length), meta.GetParam1(), m_bank, m_program);
    if (status != TransferSuccess)
    {
        SetError("Send failed: " + GetTransferStatusText(status));
        return FAILED;
    }
    return OK;
}
} // namespace Queue
