#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxInputStream;
class wxMBConv;

// Reading an archive's central directory as the toolkit's zip reader finds
// it: the end record, a zip64 end record where the reader follows one, and
// the records themselves, each bounded by what the directory can hold
// before any of it is taken. What the names may be is the archive rules'.
namespace Tamlo::Zip
{

// A record of the central directory is a fixed header, then a name, an
// extra field and a comment of up to 65,535 bytes each.
constexpr size_t CentralHeaderSize = 46;
constexpr size_t MaxRecordSize = CentralHeaderSize + 3 * 0xFFFF;

// A record of the central directory: the name as stored, what the toolkit's
// zip reader makes of it, and where the entry's local header is.
struct StoredEntry
{
    std::string name;
    wxString internalName;
    bool isDir;
    uint64_t localHeader;
};

// What the reader of the central directory refuses beyond: more entries
// than maxEntries, and names that no file below the target folder can have.
struct DirectoryLimits
{
    size_t maxEntries;
    // The target folder's path in bytes, as the system is given it.
    size_t targetFolderBytes;
};

// The name and kind that the toolkit's zip reader lists for a record with
// these name bytes and flags: UTF-8 when the record says so, else the
// conversion the reader is given; "Bank/" is the folder "Bank", a leading
// "/" or "./" is dropped.
wxString ListedName(const std::string& stored, uint32_t flags, const wxMBConv& conv, bool& isDir);

// Reads the records of the central directory that the toolkit's zip reader
// lists, with names decoded by conv as the reader decodes them: through a
// zip64 end record when the reader follows one. False when the directory
// cannot be found or read, when the two readers could find different ones,
// when it holds more entries than the limits take, claims more bytes than
// its records can take or than they add up to, or a name does not fit the
// file system; each name is checked as soon as it is read.
[[nodiscard]] bool ReadDirectory(wxInputStream& in, const DirectoryLimits& limits,
                                 const wxMBConv& conv, std::vector<StoredEntry>& records);

} // namespace Tamlo::Zip
