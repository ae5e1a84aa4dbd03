/*
 * Opens a CBIN program file through the base stream, reads and checks its header and checksum, and
 * copies the header's fields into the caller's record. After that it serves reads, seeks and
 * lengths counted over the data between header and trailer only. Both constructors funnel into
 * Open, which stores the first failure in m_error, and GetError reports that before the stream's
 * own state. A version-1 record takes its CRC-32 straight from the header. A version-0 reader
 * instead registers itself as the record's CRC hook, so Compute works out the sum only when asked,
 * and the destructor unhooks it.
 */
#include "tamlo/filestream/CBINFileInputStream.h"

#include "tamlo/filestream/ComputeFileCRCs.h"
#include "tamlo/filestream/FileStreamError.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/filename.h>

#include <cstdio>
#include <utility>

namespace Tamlo::FileStream
{

CBINFileInputStream::CBINFileInputStream(const wxString& path, CMetaData* meta,
                                         bool skipVerification)
    : CVaskFileInputStreamBase(path, meta), m_header(std::make_unique<CBINHeader>())
{
    Open(path, skipVerification);
}

CBINFileInputStream::CBINFileInputStream(FS::CFileDescriptor file, const wxString& path,
                                         CMetaData* meta, bool skipVerification)
    : CVaskFileInputStreamBase(std::move(file), path, meta),
      m_header(std::make_unique<CBINHeader>())
{
    Open(path, skipVerification);
}

void CBINFileInputStream::Open(const wxString& path, bool skipVerification)
{
    // A file the base could not open gets FSE_FILE, and the record is left untouched.
    if (!CVaskFileInputStreamBase::IsOk())
    {
        m_error = FSE_FILE;
        return;
    }
    // Read bounds itself by this length, taken at open.
    m_fileLength = static_cast<uint32_t>(m_stream.GetLength());
    const FileStreamError headerError = m_header->Read(m_stream, m_stream.GetLength());
    if (headerError != FSE_SUCCESS)
    {
        m_error = headerError;
        return;
    }
    // Version 1 carries its data CRC-32 in the header; version 0 has only a CRC-16 trailer, so its
    // CRC-32 is left to Compute through the hook.
    if (m_header->GetVersion() == 1)
    {
        m_meta->SetCRC32(m_header->GetDataCRC32());
    }
    else
    {
        m_meta->SetCRCHook(this);
    }
    if (!skipVerification && !Verify())
    {
        m_error = FSE_CHECKSUM;
        return;
    }
    // Verify reads and seeks the stream, so the stream's state is checked again before anything
    // goes into the record.
    if (!CVaskFileInputStreamBase::IsOk())
    {
        m_error = GetError();
        return;
    }

    const uint32_t headerSize = m_header->GetSize();
    m_meta->SetName(wxFileName(path).GetName());
    // A version-0 file of 100 bytes has 100 - 24 - 2 = 74 data bytes; a version-1 file of 100
    // bytes has 56.
    m_meta->SetDataSize(
        static_cast<int32_t>(m_fileLength - headerSize - m_header->GetTrailerSize()));
    // The file read, whatever stands at its path now.
    m_meta->SetTime(FS::ModificationTimeOf(fileno(m_stream.GetFile()->fp())));
    m_meta->SetBank(m_header->GetBank());
    m_meta->SetProgram(m_header->GetProgram());
    m_meta->SetParam2(m_header->GetParam2());
    m_meta->SetParam1(m_header->GetParam1());
    const char* tagBytes = reinterpret_cast<const char*>(m_header->GetTagBytes());
    m_meta->SetTag(CTag(wxString(tagBytes, wxConvISO8859_1, 4)));

    // The checks above may have moved the stream, so reads are put back at the first data byte.
    m_position = headerSize;
    m_stream.SeekI(headerSize);
    if (!CVaskFileInputStreamBase::IsOk())
    {
        m_error = FSE_STREAM;
    }
}

CBINFileInputStream::~CBINFileInputStream()
{
    // Keeps the record from calling back into a destroyed stream; for version 1 the hook was never
    // set and this is harmless.
    m_meta->SetCRCHook(nullptr);
}

FileStreamError CBINFileInputStream::GetError() const
{
    if (m_error != FSE_SUCCESS)
    {
        return m_error;
    }
    switch (m_stream.GetLastError())
    {
    case wxSTREAM_NO_ERROR:
        return FSE_SUCCESS;
    case wxSTREAM_EOF:
        return FSE_STREAM_EOF;
    case wxSTREAM_READ_ERROR:
        return FSE_STREAM_READ;
    default:
        return FSE_ERROR;
    }
}

Stream::IInput& CBINFileInputStream::Read(void* buffer, size_t count)
{
    // With a version-0 file of 100 bytes the data ends at 98; at position 90 a request for 20
    // bytes is cut to 8, and at or past the end to 0.
    const uint32_t dataEnd = m_fileLength - m_header->GetTrailerSize();
    const uint32_t left = m_position < dataEnd ? dataEnd - m_position : 0;
    if (count > left)
    {
        count = left;
    }
    // The position moves by the clamped count before the read, whatever the stream then delivers.
    m_position += static_cast<uint32_t>(count);
    m_lastRead = 0;
    if (count > 0 && m_opened)
    {
        m_stream.Read(buffer, count);
        m_lastRead = m_stream.LastRead();
    }
    return *this;
}

wxFileOffset CBINFileInputStream::Seek(wxFileOffset offset)
{
    // Only offsets inside the data are taken: with 74 data bytes, 0 to 73.
    if (!m_opened || offset < 0 || offset >= GetLength())
    {
        return wxInvalidOffset;
    }
    // Offset 10 in a version-0 file puts the next read at file byte 34, which is what SeekI
    // returns.
    m_position = static_cast<uint32_t>(m_header->GetSize() + offset);
    return m_stream.SeekI(m_position, wxFromStart);
}

wxFileOffset CBINFileInputStream::Tell() const
{
    return m_opened ? m_stream.TellI() - m_header->GetSize() : wxInvalidOffset;
}

wxFileOffset CBINFileInputStream::GetLength() const
{
    if (!m_opened)
    {
        return wxInvalidOffset;
    }
    return m_stream.GetLength() - m_header->GetSize() - m_header->GetTrailerSize();
}

bool CBINFileInputStream::Verify()
{
    // Only a good result is cached; a Bad state runs the check again on every call.
    if (m_verifyState == Good)
    {
        return true;
    }
    bool good = false;
    if (m_header->GetVersion() == 1)
    {
        // Version 1: the sum ComputeFileCRCs gives from byte 44, with no trailer, must equal the
        // CRC-32 stored in the header.
        int32_t crc = -1;
        // A short read leaves a sum that does not match: the comparison decides.
        (void)ComputeFileCRCs(m_stream, CBINHeader::Version1Size, 0, nullptr, &crc);
        good = crc == m_header->GetDataCRC32();
    }
    else
    {
        uint16_t crc16 = 0;
        int32_t crc32 = -1;
        // Version 0: one pass gives both sums between the 24-byte header and the 2-byte trailer,
        // and the CRC-32 is kept in the record for Compute.
        const FileStreamError code = ComputeFileCRCs(
            m_stream, CBINHeader::Version0Size, CBINHeader::Version0TrailerSize, &crc16, &crc32);
        if (code == FSE_SUCCESS)
        {
            m_meta->SetCRC32(crc32);
            const wxFileOffset size = m_stream.GetLength();
            if (size >= 2)
            {
                // The position is saved and restored around reading the trailer, which is stored
                // low byte first. A file under 2 bytes, a failed seek or a short read leaves the
                // result bad.
                const wxFileOffset position = m_stream.TellI();
                uint8_t trailer[2] = {0, 0};
                if (m_stream.SeekI(size - 2) == size - 2)
                {
                    m_stream.Read(trailer, 2);
                    good = m_stream.LastRead() == 2 && (trailer[0] | (trailer[1] << 8)) == crc16;
                }
                m_stream.SeekI(position);
            }
        }
    }
    m_verifyState = good ? Good : Bad;
    return good;
}

FileStreamError CBINFileInputStream::Compute(int32_t* crc)
{
    // Compute serves as the record's lazy hook. After a good check the CRC-32 is summed afresh
    // over the data; otherwise Verify runs first.
    if (m_verifyState == Good)
    {
        *crc = ComputeDataCRC32();
        return FSE_SUCCESS;
    }
    if (!Verify())
    {
        *crc = -1;
        return FSE_CHECKSUM;
    }
    *crc = m_meta->GetCRC32();
    return FSE_SUCCESS;
}

int32_t CBINFileInputStream::ComputeDataCRC32()
{
    int32_t crc = -1;
    // The file passed its check when it was opened; a read that fails now
    // hands on the sum of what was read.
    (void)ComputeFileCRCs(m_stream, m_header->GetSize(), m_header->GetTrailerSize(), nullptr, &crc);
    return crc;
}

} // namespace Tamlo::FileStream
