#include "tamlo/zip/ArchiveRules.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/stream.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace Tamlo::Zip
{

namespace
{

constexpr size_t EndRecordSize = 22;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr size_t CentralHeaderSize = 46;

uint32_t Get16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | (Get16(p + 2) << 16);
}

// Where the end record puts the central directory.
struct Directory
{
    size_t count;
    uint32_t size;
    uint32_t offset;
};

// The end record is the last record of the archive, but a comment of any
// length up to its limit may follow it.
bool ReadEndRecord(wxInputStream& in, wxFileOffset length, Directory& directory)
{
    const size_t tailSize =
        static_cast<size_t>(std::min<wxFileOffset>(length, EndRecordSize + MaxCommentSize));
    std::vector<uint8_t> tail(tailSize);
    if (in.SeekI(length - tailSize) == wxInvalidOffset ||
        in.Read(tail.data(), tailSize).LastRead() != tailSize)
    {
        return false;
    }
    size_t end = tailSize - EndRecordSize + 1;
    do
    {
        --end;
    } while (end > 0 && Get32(&tail[end]) != EndSignature);
    if (Get32(&tail[end]) != EndSignature)
    {
        return false;
    }
    directory = {Get16(&tail[end + 10]), Get32(&tail[end + 12]), Get32(&tail[end + 16])};
    return true;
}

// The name of the directory's record that the stream is at, and the bytes
// the whole record takes; false when no record is there, or it would take
// more than room bytes.
bool ReadRecord(wxInputStream& in, size_t room, std::string& name, size_t& recordSize)
{
    uint8_t header[CentralHeaderSize];
    if (room < CentralHeaderSize ||
        in.Read(header, CentralHeaderSize).LastRead() != CentralHeaderSize ||
        Get32(header) != CentralSignature)
    {
        return false;
    }
    const size_t nameLength = Get16(&header[28]);
    recordSize = CentralHeaderSize + nameLength + Get16(&header[30]) + Get16(&header[32]);
    if (recordSize > room)
    {
        return false;
    }
    name.resize(nameLength);
    return nameLength == 0 || in.Read(&name[0], nameLength).LastRead() == nameLength;
}

// Only file entries are written: each needs a name that stayed safe in
// decoding and a size within the container's limit.
bool FitsTheContainer(const ListedEntry& entry)
{
    return entry.isDir || (IsSafeEntryName(std::string(entry.internalName.utf8_str())) &&
                           entry.size >= 0 && entry.size <= CZip::MaxEntrySize);
}

// Each file entry lands on a file of its own: a second entry for the same
// file would silently replace the first one's bytes, and none may be a file
// where another entry needs a folder.
bool LandApart(const std::vector<ListedEntry>& entries)
{
    std::set<wxString> landed;
    std::set<wxString> folders;
    for (const ListedEntry& entry : entries)
    {
        if (entry.isDir)
        {
            continue;
        }
        const wxString landing = LandingPath(entry.internalName);
        if (!landed.insert(landing).second)
        {
            return false;
        }
        for (const wxString& folder : FoldersAbove(landing))
        {
            folders.insert(folder);
        }
    }
    return std::none_of(folders.begin(), folders.end(),
                        [&](const wxString& folder) { return landed.count(folder) != 0; });
}

} // namespace

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
    {
        return false;
    }
    if (name.length() >= 2 && name[1] == ':')
    {
        return false;
    }
    size_t start = 0;
    while (start <= name.length())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
        {
            end = name.length();
        }
        if (name.compare(start, end - start, "..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

wxString WritingPath(const wxString& internalName)
{
    wxString path;
    for (const wxString& part : wxSplit(internalName, '/', '\0'))
    {
        if (part.empty() || part == ".")
        {
            continue;
        }
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

wxString LandingPath(const wxString& internalName)
{
    const wxString path = WritingPath(internalName);
    return wxFileName::IsCaseSensitive() ? path : path.Lower();
}

std::vector<wxString> FoldersAbove(const wxString& landing)
{
    std::vector<wxString> folders;
    for (size_t slash = landing.find('/'); slash != wxString::npos;
         slash = landing.find('/', slash + 1))
    {
        folders.push_back(landing.substr(0, slash));
    }
    return folders;
}

bool IsHidden(const wxString& internalName)
{
    for (const wxString& part : wxSplit(internalName, '/', '\0'))
    {
        if (part.length() > 1 && part[0] == '.')
        {
            return true;
        }
    }
    return false;
}

bool Takes(const CZip::UnzipRules& rules, const wxString& internalName, bool isDir)
{
    return !isDir && (!rules.skipHidden || !IsHidden(internalName));
}

bool ReadStoredNames(wxInputStream& in, size_t maxEntries, std::vector<std::string>& names)
{
    const wxFileOffset length = in.GetLength();
    Directory found{};
    if (length < static_cast<wxFileOffset>(EndRecordSize) || !ReadEndRecord(in, length, found) ||
        found.count > maxEntries || found.size > CZip::MaxDirectorySize ||
        static_cast<wxFileOffset>(found.offset) + found.size > length)
    {
        return false;
    }
    // Record by record, so that what is taken stays within what the records
    // really hold, whatever size the end record claims.
    size_t used = 0;
    for (size_t i = 0; i < found.count; ++i)
    {
        std::string name;
        size_t recordSize = 0;
        if (in.SeekI(static_cast<wxFileOffset>(found.offset + used)) == wxInvalidOffset ||
            !ReadRecord(in, found.size - used, name, recordSize))
        {
            return false;
        }
        names.push_back(std::move(name));
        used += recordSize;
    }
    return used == found.size;
}

CheckedEntries Check(const std::vector<std::string>& storedNames,
                     const std::vector<ListedEntry>& entries, const CZip::UnzipRules& rules)
{
    if (storedNames.empty() ||
        !std::all_of(storedNames.begin(), storedNames.end(), IsSafeEntryName) ||
        !std::all_of(entries.begin(), entries.end(), FitsTheContainer) || !LandApart(entries))
    {
        return {CZip::Problem::Corrupt, 0};
    }
    std::vector<const ListedEntry*> taken;
    for (const ListedEntry& entry : entries)
    {
        if (Takes(rules, entry.internalName, entry.isDir))
        {
            taken.push_back(&entry);
        }
    }
    if (taken.size() > rules.maxFiles)
    {
        return {CZip::Problem::TooManyFiles, taken.size()};
    }
    const bool tooLarge =
        std::any_of(taken.begin(), taken.end(),
                    [&](const ListedEntry* entry) { return entry->size > rules.maxFileSize; });
    return {tooLarge ? CZip::Problem::Corrupt : CZip::Problem::None, taken.size()};
}

} // namespace Tamlo::Zip
