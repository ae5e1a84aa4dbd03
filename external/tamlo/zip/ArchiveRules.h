#pragma once

#include "tamlo/zip/CZip.h"

#include <wx/filefn.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxInputStream;
class wxMBConv;

// The rules that an archive from elsewhere must pass before Unzip writes
// anything of it: safe names, one file for each entry, which entries are
// taken, the container's limits and the caller's. The names are checked
// also as the archive stores them, since the toolkit's list drops a leading
// "/" or "./".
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

// An entry as the toolkit's zip reader lists it.
struct ListedEntry
{
    wxString internalName;
    wxFileOffset size;
    bool isDir;
};

// What the reader of the central directory refuses beyond: more entries
// than maxEntries, and names that no file below the target folder can have.
struct DirectoryLimits
{
    size_t maxEntries;
    // The target folder's path in bytes, as the system is given it.
    size_t targetFolderBytes;
};

// What the checks found: the problem that refuses the archive (None: it may
// be written), and the files taken from it, counted once the names and the
// container's limits passed (0 before that).
struct CheckedEntries
{
    CZip::Problem problem;
    size_t files;
};

// An entry name must stay below the target folder: no root, no drive and no
// ".." part, whichever separator the archive's maker used. The name is checked
// as stored, because the zip reader quietly drops a leading '/'.
bool IsSafeEntryName(const std::string& name);

// The path below the target folder that an entry is written to: empty and
// "." parts lead nowhere, wherever they stand, so "a//b", "./a/b" and
// "a/./b" are all written as "a/b".
wxString WritingPath(const wxString& internalName);

// The file that an entry lands on, in one spelling for all the names that
// reach it: on a file system that ignores case "A/B" lands where "a/b" does.
wxString LandingPath(const wxString& internalName);

// The name and kind that the toolkit's zip reader lists for a record with
// these name bytes and flags: UTF-8 when the record says so, else the
// conversion the reader is given; "Bank/" is the folder "Bank", a leading
// "/" or "./" is dropped.
wxString ListedName(const std::string& stored, uint32_t flags, const wxMBConv& conv, bool& isDir);

// Whether the system can make the file or folder that an entry is written
// to below a target folder of targetFolderBytes: no part of its path longer
// than NAME_MAX bytes, and the whole not longer than PATH_MAX - 1.
bool FitsTheFileSystem(size_t targetFolderBytes, const wxString& internalName);

// A path part that begins with "." makes an entry hidden; "." itself and
// empty parts ("./a", "a//b") do not.
bool IsHidden(const wxString& internalName);

// Whether Unzip counts and writes an entry: files, hidden ones only when
// the rules do not skip them.
bool Takes(const CZip::UnzipRules& rules, const wxString& internalName, bool isDir);

// Reads the records of the central directory that the toolkit's zip reader
// lists, with names decoded by conv as the reader decodes them: through a
// zip64 end record when the reader follows one. False when the directory
// cannot be found or read, when the two readers could find different ones,
// when it holds more entries than the limits take, claims more bytes than
// its records can take or than they add up to, or a name does not fit the
// file system; each name is checked as soon as it is read.
[[nodiscard]] bool ReadDirectory(wxInputStream& in, const DirectoryLimits& limits,
                                 const wxMBConv& conv, std::vector<StoredEntry>& records);

// Checks the archive's entries, as stored and as listed, against the names
// that are safe, the files they land on, the container's limits and the
// caller's rules, in that order.
[[nodiscard]] CheckedEntries Check(const std::vector<StoredEntry>& stored,
                                   const std::vector<ListedEntry>& entries,
                                   const CZip::UnzipRules& rules);

} // namespace Tamlo::Zip
