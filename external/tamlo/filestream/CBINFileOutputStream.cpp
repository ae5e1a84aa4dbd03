/*
 * Writes a CBIN program file in two stages, and all of it goes through one open file. The data
 * comes first, after a gap the size of the header. Close then writes the header from the caller's
 * record and, for version 0, a CRC-16 trailer. The path constructor creates or empties the file
 * and hands its descriptor to the second constructor, which wraps it in a read-write stream. Write
 * notes any short write, and Close then refuses to finish. Seek and Tell count from the end of the
 * header, so callers see only data offsets.
 */
#include "tamlo/filestream/CBINFileOutputStream.h"

#include "tamlo/filestream/ComputeFileCRCs.h"
#include "tamlo/filestream/FileStreamError.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"

#include <wx/log.h>

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace Tamlo::FileStream
{
namespace
{
FS::CFileDescriptor CreateOrEmpty(const wxString& path)
{
    // A path that cannot be turned into the system's encoding gives descriptor -1, which ends as
    // FSE_FILE; mode 0666 is narrowed by the process umask.
    const wxCharBuffer native = path.fn_str();
    return FS::CFileDescriptor(
        native.data() != nullptr
            ? ::open(native.data(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
            : -1);
}

// A stream over the file; null when none can be made, and then error says
// why, unless the file was not open.
std::FILE* StreamOf(FS::CFileDescriptor file, int& error)
{
    error = 0;
    if (!file.IsOpen())
    {
        return nullptr;
    }
    // The mode w+b lets the CRC routines read back, through the same stream, what was written.
    std::FILE* stream = FS::ToStream(std::move(file), "w+b");
    // errno is read right after the call, before anything else can change it.
    error = stream != nullptr ? 0 : errno;
    return stream;
}
} // namespace

CBINFileOutputStream::CBINFileOutputStream(const wxString& path, CMetaData* meta, int32_t version)
    : CBINFileOutputStream(CreateOrEmpty(path), path, meta, version)
{
}

CBINFileOutputStream::CBINFileOutputStream(FS::CFileDescriptor file, const wxString& path,
                                           CMetaData* meta, int32_t version)
    : CVaskFileStreamBase(path), m_file(new wxFFile(StreamOf(std::move(file), m_systemError))),
      m_header(std::make_unique<CBINHeader>()), m_meta(meta)
{
    // Any version other than 1 becomes 0, with the 24-byte header and the trailer.
    m_header->SetVersion(version == 1 ? 1 : 0);
    m_headerSize = m_header->GetSize();
    if (m_file.IsOk())
    {
        // The header area stays a gap until Close fills it.
        m_file.SeekO(m_headerSize);
        m_error = FSE_SUCCESS;
    }
    else
    {
        m_error = FSE_FILE;
    }
}

CBINFileOutputStream::~CBINFileOutputStream() = default;

bool CBINFileOutputStream::IsOk() const
{
    return m_file.IsOk();
}

Stream::IOutput& CBINFileOutputStream::Write(const void* buffer, size_t count)
{
    // Told through the stream's results; the toolkit's log would tell it a
    // second time, and could change errno before it is noted.
    wxLogNull quiet;
    // errno is cleared so that a short write that sets no error leaves m_systemError at 0.
    errno = 0;
    m_lastWrite = 0;
    if (count > 0 && m_file.IsOk())
    {
        m_file.Write(buffer, count);
        m_lastWrite = m_file.LastWrite();
    }
    // A request for 0 bytes matches a last write of 0 and counts as no failure; a non-zero count
    // with no open file does. The flag never resets, so one short write spoils the file.
    if (m_lastWrite != count)
    {
        m_writeFailed = true;
        m_systemError = errno;
    }
    return *this;
}

wxFileOffset CBINFileOutputStream::Seek(wxFileOffset offset)
{
    if (!m_file.IsOk())
    {
        return wxInvalidOffset;
    }
    // With a 24-byte header, Seek(10) moves to file byte 34 and returns 10; a failed seek stays
    // -1.
    const wxFileOffset position = m_file.SeekO(m_headerSize + offset, wxFromStart);
    return position == wxInvalidOffset ? wxInvalidOffset : position - m_headerSize;
}

wxFileOffset CBINFileOutputStream::Tell() const
{
    return m_file.IsOk() ? m_file.TellO() - m_headerSize : wxInvalidOffset;
}

wxFileOffset CBINFileOutputStream::GetLength() const
{
    return m_file.GetLength();
}

bool CBINFileOutputStream::Close()
{
    if (m_writeFailed)
    {
        // Data is missing: no header and no trailer, so no reader accepts the file.
        m_error = FSE_STREAM_WRITE;
        return false;
    }
    wxLogNull quiet; // as in Write
    errno = 0;
    // errno is cleared so that the value kept after a failed step belongs to that step.
    if (!Finish())
    {
        m_systemError = errno;
        return false;
    }
    return true;
}

bool CBINFileOutputStream::Finish()
{
    // The header goes in before the flush and before the trailer, so the trailer is appended to a
    // file that already holds its header.
    m_error = WriteHeader();
    if (m_error != FSE_SUCCESS)
    {
        return false;
    }
    // Buffered bytes that cannot be stored (disk full) show only when they
    // are handed on.
    if (!m_file.Flush())
    {
        m_error = FSE_STREAM_CLOSE;
        return false;
    }
    // Only version 0 has a trailer; when it fails, AppendCRC16 has already set m_error.
    if (m_header->GetVersion() == 0 && AppendCRC16() != FSE_SUCCESS)
    {
        return false;
    }
    // Set once every byte is stored: a later write would change them.
    const wxDateTime time = m_meta->GetTime();
    // An invalid time in the record leaves the times the system gave the file.
    if (time.IsValid())
    {
        FS::SetFileTimesOf(m_file.GetDescriptor(), &time, &time);
    }
    if (!m_file.Close())
    {
        m_error = FSE_STREAM_CLOSE;
    }
    return m_error == FSE_SUCCESS;
}

FileStreamError CBINFileOutputStream::WriteHeader()
{
    // The tag is converted to Latin-1 and cut or zero-padded to 4 bytes; a tag that cannot be
    // converted gives an empty buffer, so the field is four zeros.
    const wxCharBuffer tag = m_meta->GetTag().ToString().mb_str(wxConvISO8859_1);
    m_header->SetTagBytes(tag.data() != nullptr ? tag.data() : "", tag.length());
    m_header->SetParam1(m_meta->GetParam1());

    FileStreamError result = FSE_SUCCESS;
    if (m_header->GetVersion() == 1)
    {
        // A CRC of -1 in the record means no known sum, so the data after the 44-byte header is
        // summed from the file. A failed sum stores 0 and gives FSE_STREAM, yet the header is
        // still written.
        if (m_meta->GetCRC32() == -1)
        {
            int32_t crc = -1;
            if (ComputeFileCRCs(m_file, CBINHeader::Version1Size, 0, nullptr, &crc) == FSE_SUCCESS)
            {
                m_header->SetDataCRC32(crc);
            }
            else
            {
                m_header->SetDataCRC32(0);
                result = FSE_STREAM;
            }
        }
        else
        {
            m_header->SetDataCRC32(m_meta->GetCRC32());
        }
    }
    m_header->SetBank(m_meta->GetBank());
    m_header->SetProgram(m_meta->GetProgram());
    m_header->SetParam2(m_meta->GetParam2());
    m_header->SetMagic();

    // The header fills the gap the constructor left at byte 0; a failed seek or a short write
    // replaces any earlier result.
    if (!m_file.IsOk() || m_file.SeekO(0, wxFromStart) != 0)
    {
        result = FSE_STREAM_SEEK;
    }
    else
    {
        m_file.Write(m_header->GetBytes(), m_headerSize);
        if (m_file.LastWrite() != m_headerSize)
        {
            result = FSE_STREAM_WRITE;
        }
    }
    m_error = result;
    return result;
}

FileStreamError CBINFileOutputStream::AppendCRC16()
{
    if (!m_file.IsOk())
    {
        m_error = FSE_STREAM;
        return m_error;
    }
    uint16_t crc = 0;
    const FileStreamError code = ComputeFileCRCs(m_file, 0, 0, &crc, nullptr);
    if (code != FSE_SUCCESS)
    {
        m_error = code;
        return m_error;
    }
    // Low byte first, as the reader expects: a sum of 0x1234 is written as 0x34, 0x12.
    const uint8_t trailer[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    // Appended at the end of the file, wherever the header write left the position.
    m_file.SeekO(0, wxFromEnd);
    m_file.Write(trailer, sizeof trailer);
    m_error = m_file.LastWrite() == sizeof trailer ? FSE_SUCCESS : FSE_STREAM_WRITE;
    // Flushed here so that bytes that cannot be stored show up now and not at close.
    if (m_error == FSE_SUCCESS && !m_file.Flush())
    {
        m_error = FSE_STREAM_CLOSE;
    }
    return m_error;
}

} // namespace Tamlo::FileStream
