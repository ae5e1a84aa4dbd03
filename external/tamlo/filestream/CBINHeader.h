#pragma once

#include "tamlo/filestream/FileStreamError.h"

#include <wx/stream.h>

#include <cstdint>

namespace Tamlo::FileStream
{

// The header of a "CBIN" program file, as its bytes. All values little-endian:
//  0 magic "CBIN" | 4 version | 8 tag | 12 bank (u16) | 14 program (16 bit)
// 16 Param2 | 20 Param1 | 24 data CRC-32 (version 1) | 28 16 reserved bytes (version 1).
// Version 0 has the 24-byte header and a CRC-16 trailer; version 1 the 44-byte header.
class CBINHeader
{
public:
    static constexpr uint32_t Version0Size = 24;
    static constexpr uint32_t Version1Size = 44;
    static constexpr uint32_t Version0TrailerSize = 2;
    // The smallest file of either version: a version-0 header and its trailer.
    static constexpr uint32_t MinimumFileSize = Version0Size + Version0TrailerSize;

    CBINHeader();

    // Reads and checks the header of a file of the given size; returns and
    // remembers the outcome.
    [[nodiscard]] FileStreamError Read(wxInputStream& stream, wxFileOffset fileSize);

    bool HasMagic() const;
    void SetMagic();
    uint32_t GetVersion() const { return Get32(4); }
    void SetVersion(uint32_t version) { Set32(4, version); }
    const uint8_t* GetTagBytes() const { return m_bytes + 8; }
    void SetTagBytes(const char* tag, size_t length);
    uint16_t GetBank() const { return static_cast<uint16_t>(Get16(12)); }
    void SetBank(int32_t bank) { Set16(12, static_cast<uint16_t>(bank)); }
    int16_t GetProgram() const { return static_cast<int16_t>(Get16(14)); }
    void SetProgram(int32_t program) { Set16(14, static_cast<uint16_t>(program)); }
    int32_t GetParam2() const { return static_cast<int32_t>(Get32(16)); }
    void SetParam2(int32_t value) { Set32(16, static_cast<uint32_t>(value)); }
    int32_t GetParam1() const { return static_cast<int32_t>(Get32(20)); }
    void SetParam1(int32_t value) { Set32(20, static_cast<uint32_t>(value)); }
    int32_t GetDataCRC32() const { return static_cast<int32_t>(Get32(24)); }
    void SetDataCRC32(int32_t crc) { Set32(24, static_cast<uint32_t>(crc)); }

    uint32_t GetSize() const { return GetVersion() == 1 ? Version1Size : Version0Size; }
    uint32_t GetTrailerSize() const { return GetVersion() == 1 ? 0 : Version0TrailerSize; }
    const uint8_t* GetBytes() const { return m_bytes; }

private:
    uint32_t Get16(size_t offset) const;
    uint32_t Get32(size_t offset) const;
    void Set16(size_t offset, uint16_t value);
    void Set32(size_t offset, uint32_t value);

    uint8_t m_bytes[Version1Size];
    FileStreamError m_lastReadError = FSE_SUCCESS;
};

} // namespace Tamlo::FileStream
