/*
 * Holds a CBIN header as its raw 44 bytes and reads and writes the little-endian fields in place,
 * so the buffer can be written out, or filled from a stream, as it stands. Read takes in as many
 * bytes as the version field asks for and remembers the outcome of its checks.
 */
#include "tamlo/filestream/CBINHeader.h"

#include "tamlo/filestream/FileStreamError.h"

#include <cstring>

namespace Tamlo::FileStream
{

namespace
{
constexpr char Magic[4] = {'C', 'B', 'I', 'N'};
}

CBINHeader::CBINHeader()
{
    // Zeroed so that the reserved bytes, the CRC field and any tag bytes left unset are written as
    // zeros.
    std::memset(m_bytes, 0, sizeof m_bytes);
}

FileStreamError CBINHeader::Read(wxInputStream& stream, wxFileOffset fileSize)
{
    if (fileSize < 0)
    {
        fileSize = 0;
    }
    if (fileSize < static_cast<wxFileOffset>(MinimumFileSize))
    {
        m_lastReadError = FSE_TOO_SMALL;
        return m_lastReadError;
    }
    stream.SeekI(0);
    // The version field lies within the first 24 bytes, so those are read first; only a version-1
    // header is then read again, all 44 bytes from the start.
    stream.Read(m_bytes, Version0Size);
    if (GetVersion() == 1)
    {
        stream.SeekI(0);
        stream.Read(m_bytes, Version1Size);
    }
    // A file without the magic gives FSE_TAG whatever its version; a version-1 file of 30 bytes
    // passes the first size check but gets FSE_TOO_SMALL here.
    if (!HasMagic())
    {
        m_lastReadError = FSE_TAG;
    }
    else if (GetVersion() > 1)
    {
        m_lastReadError = FSE_VERSION;
    }
    else if (GetVersion() == 1 && fileSize < static_cast<wxFileOffset>(Version1Size))
    {
        m_lastReadError = FSE_TOO_SMALL;
    }
    else
    {
        m_lastReadError = FSE_SUCCESS;
    }
    return m_lastReadError;
}

bool CBINHeader::HasMagic() const
{
    return std::memcmp(m_bytes, Magic, sizeof Magic) == 0;
}

void CBINHeader::SetMagic()
{
    std::memcpy(m_bytes, Magic, sizeof Magic);
}

void CBINHeader::SetTagBytes(const char* tag, size_t length)
{
    // The tag "AB" becomes 'A', 'B', 0, 0, and a longer tag is cut to its first 4 bytes.
    std::memset(m_bytes + 8, 0, 4);
    std::memcpy(m_bytes + 8, tag, length < 4 ? length : 4);
}

uint32_t CBINHeader::Get16(size_t offset) const
{
    return m_bytes[offset] | (m_bytes[offset + 1] << 8);
}

uint32_t CBINHeader::Get32(size_t offset) const
{
    // The top byte is widened before the shift, because a byte of 0x80 or more promoted to int and
    // shifted by 24 would overflow.
    return m_bytes[offset] | (m_bytes[offset + 1] << 8) | (m_bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(m_bytes[offset + 3]) << 24);
}

void CBINHeader::Set16(size_t offset, uint16_t value)
{
    m_bytes[offset] = static_cast<uint8_t>(value);
    m_bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void CBINHeader::Set32(size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
    {
        m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace Tamlo::FileStream
