#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport
{

// One stored entry, byte for byte as it goes into the archive, so that tests
// can build archives that no well-behaved writer makes.
struct RawEntry
{
    std::string name;
    std::vector<unsigned char> data;
    uint16_t dosTime = 0x6000; // 12:00:00
    uint16_t dosDate = 0x5A8C; // 2025-04-12
    std::string extra;
    // The entry's comment, in its record of the central directory.
    std::string comment;
    // Bit 11 (0x0800): the name is UTF-8.
    uint16_t flags = 0;
    // Left as they come from data unless a test lies about them.
    bool overrideCRC = false;
    uint32_t crc = 0;
    bool overrideSize = false;
    uint32_t size = 0;
    // 8 when data holds deflated bytes; then crc and inflatedSize describe
    // what they inflate to.
    uint16_t method = 0;
    uint32_t inflatedSize = 0;
    // In a zip64 layout: the local header's offset in the record's zip64
    // extra field, all ones in its own.
    bool markOffset = false;
    // In a zip64 layout: the record's stored size too in its zip64 extra
    // field, after the size the data unpacks to, all ones in its own.
    bool markStoredSize = false;
};

// How an archive ends.
struct RawLayout
{
    // As `zip -fz` writes an archive: sizes in zip64 extra fields and all
    // ones in their own (in the directory only the inflated size), then a
    // zip64 end record and its locator before the end record, which keeps
    // the real count and size and marks the offset.
    bool zip64 = false;
    std::string comment;
};

std::vector<unsigned char> BuildRawZip(const std::vector<RawEntry>& entries,
                                       const RawLayout& layout = {});

// The records that end an archive, for layouts that no writer makes.
std::vector<unsigned char> EndRecord(uint32_t entries, uint32_t directorySize,
                                     uint32_t directoryOffset, uint32_t commentLength = 0);
std::vector<unsigned char> Zip64EndRecord(uint64_t entries, uint64_t directorySize,
                                          uint64_t directoryOffset);
std::vector<unsigned char> Zip64Locator(uint64_t zip64EndRecord);

// A zip64 archive of two entries whose zip64 end record claims the values
// given (the real ones where none is), each classic field that tells one all
// ones.
std::vector<unsigned char> Zip64Claim(std::optional<uint64_t> entries,
                                      std::optional<uint64_t> directorySize,
                                      std::optional<uint64_t> directoryOffset);

// An archive of zeros up to an end record that claims one entry in a central
// directory of directorySize bytes at its start. Only the end record is
// written, so the zeros take no room where the file system keeps holes.
[[nodiscard]] bool WriteSparseArchive(const wxString& path, uint32_t directorySize);

// An entry holding the bytes deflated, as another tool writes them.
RawEntry DeflatedEntry(const std::string& name, const std::vector<unsigned char>& bytes);

} // namespace TestSupport
