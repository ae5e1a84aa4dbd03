#pragma once

#include "tamlo/filestream/CBINHeader.h"
#include "tamlo/filestream/CIOFileStream.h"
#include "tamlo/filestream/CMetaData.h"
#include "tamlo/filestream/CVaskFileStreamBase.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/stream/IOutput.h"

#include <cstdint>
#include <memory>

namespace Tamlo::FileStream
{

// Writer of a "CBIN" program file: an output stream over the program data.
// Close writes the header from the caller's record and, for version 0, the
// CRC-16 trailer, all through the one open file: the sum covers the bytes
// written, whatever is put at the path meanwhile. Any short write or failed
// close makes Close return false and leaves the file without a valid checksum;
// GetSystemError then says why.
class CBINFileOutputStream : public Stream::IOutput, public CVaskFileStreamBase
{
public:
    // Creates the file at the path, or empties the one there. version 1
    // writes version 1; any other value version 0. meta must outlive the
    // stream.
    CBINFileOutputStream(const wxString& path, CMetaData* meta, int32_t version = 0);
    // Writes into a file that the caller opened for reading and writing;
    // the path names it.
    CBINFileOutputStream(FS::CFileDescriptor file, const wxString& path, CMetaData* meta,
                         int32_t version = 0);
    ~CBINFileOutputStream() override;

    int32_t GetType() const override { return 1; }
    FileStreamError GetError() const { return m_error; }
    // The error number of the system call behind the last failure of making
    // the stream, of Write or of Close. 0 when nothing failed, when the call
    // that failed set none (a write cut short without a reason), or when
    // there was no open file to make the stream of: whoever opened it knows
    // why.
    int GetSystemError() const { return m_systemError; }

    bool IsOk() const override;
    IOutput& Write(const void* buffer, size_t count) override;
    size_t LastWrite() const override { return m_lastWrite; }
    // Offset into the data; returns the position in the data, or -1.
    wxFileOffset Seek(wxFileOffset offset) override;
    wxFileOffset Tell() const override;
    // The whole file's current length, header area included.
    wxFileOffset GetLength() const override;
    bool Close() override;

    FileStreamError WriteHeader();
    // Sums the file as it stands and appends the sum; the file stays open.
    FileStreamError AppendCRC16();

private:
    // Close's work, which stops at the first call that fails.
    bool Finish();

    // Before the file, whose making sets it.
    int m_systemError = 0;
    CIOFileStream m_file;
    std::unique_ptr<CBINHeader> m_header;
    uint32_t m_headerSize;
    CMetaData* m_meta;
    size_t m_lastWrite = 0;
    bool m_writeFailed = false;
};

} // namespace Tamlo::FileStream
