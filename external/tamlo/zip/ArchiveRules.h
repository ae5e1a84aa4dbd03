#pragma once

#include "tamlo/zip/ArchiveDirectory.h"
#include "tamlo/zip/CZip.h"

#include <wx/filefn.h>
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

// The rules that an archive from elsewhere must pass before Unzip writes
// anything of it: safe names, one file for each entry, which entries are
// taken, the container's limits and the caller's. The names are checked
// also as the archive stores them, since the toolkit's list drops a leading
// "/" or "./".
namespace Tamlo::Zip
{

// An entry as the toolkit's zip reader lists it: its name, the size it
// unpacks to, its kind, and where its local header is and the bytes it
// takes there.
struct ListedEntry
{
    wxString internalName;
    wxFileOffset size;
    bool isDir;
    wxFileOffset offset;
    wxFileOffset compressedSize;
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

// Checks the archive's entries, as stored and as listed, against the names
// that are safe, the files they land on, the container's limits, the
// caller's rules and the folders that the files taken need, in that order.
[[nodiscard]] CheckedEntries Check(const std::vector<StoredEntry>& stored,
                                   const std::vector<ListedEntry>& entries,
                                   const CZip::UnzipRules& rules);

} // namespace Tamlo::Zip
