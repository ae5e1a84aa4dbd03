#pragma once

#include <wx/string.h>

#include <cstdint>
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
    // Left as they come from data unless a test lies about them.
    bool overrideCRC = false;
    uint32_t crc = 0;
    bool overrideSize = false;
    uint32_t size = 0;
    // 8 when data holds deflated bytes; then crc and inflatedSize describe
    // what they inflate to.
    uint16_t method = 0;
    uint32_t inflatedSize = 0;
};

std::vector<unsigned char> BuildRawZip(const std::vector<RawEntry>& entries);

// An archive of zeros up to an end record that claims one entry in a central
// directory of directorySize bytes at its start. Only the end record is
// written, so the zeros take no room where the file system keeps holes.
[[nodiscard]] bool WriteSparseArchive(const wxString& path, uint32_t directorySize);

// An entry holding the bytes deflated, as another tool writes them.
RawEntry DeflatedEntry(const std::string& name, const std::vector<unsigned char>& bytes);

} // namespace TestSupport
