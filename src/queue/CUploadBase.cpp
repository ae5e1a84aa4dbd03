#include "queue/CUploadBase.h"

#include "protocol/TransferStatus.h"
#include "protocol/progdump/CProgDump.h"
#include "protocol/progdump/ProgramData.h"
#include "queue/IUpload.h"
#include "tamlo/filestream/CBINFileOutputStream.h"
#include "tamlo/filestream/CMetaData.h"
#include "tamlo/fs/OpenFile.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <utility>

namespace Queue
{
CUploadBase::CUploadBase(Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank,
                         int program, const Tamlo::FS::CHeldFolder& targetFolder,
                         const wxString& targetFile)
    : m_handler(handler), m_listener(listener), m_bank(bank), m_program(program),
      m_targetFolder(targetFolder), m_targetFile(targetFile)
{
}

wxString CUploadBase::WriteFailure(int error, std::size_t written, std::size_t size)
{
    const wxString text = "File write error";
    if (error != 0)
        return text + ": " + wxSysErrorMsgStr(error);
    if (written < size)
        return text + wxString::Format(": %zu of %zu bytes written", written, size);
    return text;
}

CQueueEntryBase::Result CUploadBase::Requested(TransferStatus transferStatus)
{
    if (transferStatus == TransferSuccess)
        return OK;
    SetError("Get failed: " + GetTransferStatusText(transferStatus));
    return FAILED;
}

int CUploadBase::OnData(const Protocol::ProgDump::ProgramData* data)
{
    // A backup that can never be restored is no backup: the get fails before
    // its archive replaces the old one. A program too long to receive comes
    // without data, and is refused by its size, never taken for an empty one.
    using Protocol::ProgDump::CProgDump;
    constexpr int kMax = CProgDump::kMaxProgramSize;
    if (data->cutShort || data->announced > std::uint32_t(kMax))
    {
        const wxString size =
            data->cutShort ? wxString::Format("more than %d", CProgDump::kMaxReceivableProgramSize)
                           : wxString::Format("%u", unsigned(data->announced));
        SetError(wxString::Format("%s holds %s bytes of program data; at most %d can be sent back",
                                  wxFileName(m_targetFile).GetName(), size, kMax));
        return FAILED;
    }
    // An empty program is nothing to keep; the slot counts as done.
    if (data->length == 0)
        return OK;

    Tamlo::FileStream::CMetaData meta;
    meta.SetBank(data->bank);
    meta.SetProgram(data->program);
    meta.SetParam1(data->extra);
    meta.SetTag(Tamlo::FileStream::CTag(wxFileName(m_targetFile).GetExt()));
    wxLogNull quiet; // a failure is reported as the step's error, not by the toolkit
    int error;
    Tamlo::FS::CFileDescriptor created = Tamlo::FS::CreateNewAt(
        m_targetFolder.GetDescriptor(), wxFileName(m_targetFile).GetFullName(), error);
    Tamlo::FileStream::CBINFileOutputStream file(std::move(created), m_targetFile, &meta, 0);
    std::size_t written = 0;
    bool stored = file.IsOk();
    if (stored)
    {
        file.Write(data->data, data->length);
        written = file.LastWrite();
        // Close writes the header and the checksum: a file without them is
        // no program, and would break the archive it is packed into.
        stored = file.Close() && written == data->length;
    }
    if (!stored)
    {
        SetError(WriteFailure(error != 0 ? error : file.GetSystemError(), written, data->length));
        return FAILED;
    }
    m_listener->OnProgramStored(0, m_targetFile);
    return OK;
}
} // namespace Queue
