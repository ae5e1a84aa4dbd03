#include "queue/CUploadBase.h"

#include "protocol/ProgramData.h"
#include "protocol/TransferStatus.h"
#include "queue/IUpload.h"
#include "tamlo/filestream/CBINFileOutputStream.h"
#include "tamlo/filestream/CMetaData.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/filename.h>

namespace Queue
{
CUploadBase::CUploadBase(Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank,
                         int program, const wxString& targetFile)
    : m_handler(handler), m_listener(listener), m_bank(bank), m_program(program),
      m_targetFile(targetFile)
{
}

int CUploadBase::Requested(int transferStatus)
{
    if (transferStatus == 0)
        return OK;
    SetError("Get failed: " + GetTransferStatusText(transferStatus));
    return FAILED;
}

int CUploadBase::OnData(const ProgramData* data)
{
    // An empty program is nothing to keep; the slot counts as done.
    if (data->length == 0)
        return OK;

    Tamlo::FileStream::CMetaData meta;
    meta.SetBank(data->bank);
    meta.SetProgram(data->program);
    meta.SetParam1(data->extra);
    meta.SetTag(Tamlo::FileStream::CTag(wxFileName(m_targetFile).GetExt()));
    bool written;
    {
        Tamlo::FileStream::CBINFileOutputStream file(m_targetFile, &meta, 0);
        if (!file.IsOk())
        {
            SetError("File write error");
            return FAILED;
        }
        file.Write(data->data, data->length);
        written = file.LastWrite() == data->length;
        // Close writes header and checksum; a file without them is no program.
        written = file.Close() && written;
    }
    if (!written)
    {
        Tamlo::FS::RemoveFile(m_targetFile);
        SetError("File write error");
        return FAILED;
    }
    m_listener->OnProgramStored(0);
    return OK;
}
} // namespace Queue
