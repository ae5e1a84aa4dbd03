#pragma once

#include "tamlo/filestream/CBINHeader.h"
#include "tamlo/filestream/CMetaData.h"
#include "tamlo/filestream/CVaskFileInputStreamBase.h"

#include <cstdint>
#include <memory>

namespace Tamlo::FileStream
{

// Reader of a "CBIN" program file: an input stream over the program data
// alone. The constructor opens and checks the file and fills the caller's
// record; IsOk and GetError tell the outcome. While a version-0 reader lives
// it is its record's CRC hook.
class CBINFileInputStream : public CVaskFileInputStreamBase, public CMetaData::ILazyCRC
{
public:
    // meta must outlive the stream.
    CBINFileInputStream(const wxString& path, CMetaData* meta, bool skipVerification = false);
    // Reads a file that the caller opened; the path names it.
    CBINFileInputStream(FS::CFileDescriptor file, const wxString& path, CMetaData* meta,
                        bool skipVerification = false);
    ~CBINFileInputStream() override;

    int32_t GetType() const override { return 1; }

    // The stored error, else the toolkit stream's state as a FileStreamError.
    FileStreamError GetError() const;

    // Reads no further than the end of the data.
    IInput& Read(void* buffer, size_t count) override;
    size_t LastRead() const override { return m_lastRead; }
    // Offset into the data; returns the new position counted over the whole
    // file, or -1 when the offset is not inside the data.
    wxFileOffset Seek(wxFileOffset offset) override;
    // Position in the data.
    wxFileOffset Tell() const override;
    // The data size.
    wxFileOffset GetLength() const override;

    // Checks the file's checksum; a good result is final.
    bool Verify();
    FileStreamError Compute(int32_t* crc) override;
    int32_t ComputeDataCRC32();

private:
    // Checks the file just opened and fills the caller's record.
    void Open(const wxString& path, bool skipVerification);

    enum VerifyState : int32_t
    {
        NotVerified = 0,
        Good = 1,
        Bad = 2
    };

    VerifyState m_verifyState = NotVerified;
    std::unique_ptr<CBINHeader> m_header;
    uint32_t m_fileLength = 0;
    // File offset, header included, of the next Read.
    uint32_t m_position = 0;
    size_t m_lastRead = 0;
};

} // namespace Tamlo::FileStream
