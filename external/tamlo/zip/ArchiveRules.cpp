#include "tamlo/zip/ArchiveRules.h"

#include <wx/filename.h>
#include <wx/strconv.h>
#include <wx/stream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace Tamlo::Zip
{

namespace
{

constexpr size_t EndRecordSize = 22;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr size_t Zip64LocatorSize = 20;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr size_t Zip64EndRecordSize = 56;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint16_t Zip64ExtraId = 0x0001;
// A size or offset that does not fit its classic field is told there as all
// ones and given in full in the zip64 records.
constexpr uint32_t Marked32 = 0xFFFFFFFF;
constexpr uint32_t Marked16 = 0xFFFF;
constexpr uint32_t Utf8NameFlag = 0x0800;

uint32_t Get16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | (Get16(p + 2) << 16);
}

uint64_t Get64(const uint8_t* p)
{
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

bool ReadAt(wxInputStream& in, uint64_t at, uint8_t* bytes, size_t size)
{
    return in.SeekI(static_cast<wxFileOffset>(at)) != wxInvalidOffset &&
           in.Read(bytes, size).LastRead() == size;
}

// Whether the bytes at an offset of the archive, which may lie outside it,
// begin with a zip64 locator.
bool LocatorAt(wxInputStream& in, wxFileOffset length, wxFileOffset at)
{
    uint8_t signature[4];
    return at >= 0 && at <= length - 4 && ReadAt(in, at, signature, sizeof signature) &&
           Get32(signature) == Zip64LocatorSignature;
}

// Hands each part of a name between its slashes, as the positions of its
// first character and of the one after its last, to visit.
template <class Visit> void ForEachPart(const wxString& name, Visit visit)
{
    for (size_t start = 0; start <= name.length();)
    {
        const size_t slash = name.find('/', start);
        const size_t end = slash == wxString::npos ? name.length() : slash;
        visit(start, end);
        start = end + 1;
    }
}

// Where the end records put the central directory; everything in 64 bits,
// compared before it is used.
struct Directory
{
    uint64_t count;
    uint64_t size;
    uint64_t offset;
};

// The end record is the last record of the archive, but a comment of any
// length up to its limit may follow it. Its position and bytes.
bool FindEndRecord(wxInputStream& in, wxFileOffset length, wxFileOffset& at,
                   uint8_t (&record)[EndRecordSize])
{
    const size_t tailSize =
        static_cast<size_t>(std::min<wxFileOffset>(length, EndRecordSize + MaxCommentSize));
    std::vector<uint8_t> tail(tailSize);
    if (!ReadAt(in, static_cast<uint64_t>(length) - tailSize, tail.data(), tailSize))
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
    at = length - static_cast<wxFileOffset>(tailSize - end);
    std::copy_n(&tail[end], EndRecordSize, record);
    return true;
}

// The toolkit's reader takes the directory from a zip64 end record whenever
// it finds a locator 42 bytes before the end of the end record's comment:
// just before the record when there is no comment. With a comment, zip tools
// put the locator before the record, where the reader misses it, and a
// locator where the reader looks would be followed: either way the two
// readers would not see one directory.
bool ReadEndRecord(wxInputStream& in, wxFileOffset length, Directory& directory)
{
    wxFileOffset at = 0;
    uint8_t end[EndRecordSize];
    if (!FindEndRecord(in, length, at, end))
    {
        return false;
    }
    const wxFileOffset comment = Get16(&end[20]);
    directory = {Get16(&end[10]), Get32(&end[12]), Get32(&end[16])};
    const wxFileOffset locatorAt = at + comment - static_cast<wxFileOffset>(Zip64LocatorSize);
    if (comment != 0)
    {
        return !LocatorAt(in, length, locatorAt) &&
               !LocatorAt(in, length, at - static_cast<wxFileOffset>(Zip64LocatorSize));
    }
    if (!LocatorAt(in, length, locatorAt))
    {
        return true;
    }
    uint8_t locator[Zip64LocatorSize];
    uint8_t zip64[Zip64EndRecordSize];
    if (!ReadAt(in, static_cast<uint64_t>(locatorAt), locator, sizeof locator))
    {
        return false;
    }
    const uint64_t zip64At = Get64(&locator[8]);
    const uint64_t available = static_cast<uint64_t>(length);
    if (zip64At > available || available - zip64At < Zip64EndRecordSize ||
        !ReadAt(in, zip64At, zip64, sizeof zip64) || Get32(zip64) != Zip64EndSignature)
    {
        return false;
    }
    // Each classic field that is not marked must say what its zip64 field
    // says: this disk, the directory's disk, the entries on this disk and in
    // all, the directory's size and its offset.
    const struct
    {
        uint64_t classic;
        uint32_t marked;
        uint64_t zip64;
    } fields[] = {
        {Get16(&end[4]), Marked16, Get32(&zip64[16])},
        {Get16(&end[6]), Marked16, Get32(&zip64[20])},
        {Get16(&end[8]), Marked16, Get64(&zip64[24])},
        {Get16(&end[10]), Marked16, Get64(&zip64[32])},
        {Get32(&end[12]), Marked32, Get64(&zip64[40])},
        {Get32(&end[16]), Marked32, Get64(&zip64[48])},
    };
    for (const auto& field : fields)
    {
        if (field.classic != field.marked && field.classic != field.zip64)
        {
            return false;
        }
    }
    directory = {Get64(&zip64[32]), Get64(&zip64[40]), Get64(&zip64[48])};
    return true;
}

// The local header's offset that a zip64 extra field gives, after the sizes
// that the record marks, as the toolkit's reader takes it.
bool Zip64Offset(const std::vector<uint8_t>& extra, const uint8_t* header, uint64_t& offset)
{
    for (size_t at = 0; extra.size() - at >= 4;)
    {
        const size_t length = Get16(&extra[at + 2]);
        at += 4;
        if (Get16(&extra[at - 4]) == Zip64ExtraId)
        {
            const size_t skip =
                (Get32(&header[24]) == Marked32 ? 8 : 0) + (Get32(&header[20]) == Marked32 ? 8 : 0);
            if (length > extra.size() - at || length < skip + 8)
            {
                return false;
            }
            offset = Get64(&extra[at + skip]);
            return true;
        }
        if (length > extra.size() - at)
        {
            return false;
        }
        at += length;
    }
    return false;
}

// The directory's record that the stream is at, and the bytes the whole
// record takes; false when no record is there, it would take more than room
// bytes, or its name cannot be written below the target folder.
bool ReadRecord(wxInputStream& in, uint64_t room, const DirectoryLimits& limits,
                const wxMBConv& conv, StoredEntry& record, size_t& recordSize)
{
    uint8_t header[CentralHeaderSize];
    if (room < CentralHeaderSize ||
        in.Read(header, CentralHeaderSize).LastRead() != CentralHeaderSize ||
        Get32(header) != CentralSignature)
    {
        return false;
    }
    const size_t nameLength = Get16(&header[28]);
    const size_t extraLength = Get16(&header[30]);
    recordSize = CentralHeaderSize + nameLength + extraLength + Get16(&header[32]);
    if (recordSize > room)
    {
        return false;
    }
    record.name.resize(nameLength);
    if (nameLength != 0 && in.Read(&record.name[0], nameLength).LastRead() != nameLength)
    {
        return false;
    }
    record.internalName = ListedName(record.name, Get16(&header[8]), conv, record.isDir);
    if (!FitsTheFileSystem(limits.targetFolderBytes, record.internalName))
    {
        return false;
    }
    record.localHeader = Get32(&header[42]);
    if (record.localHeader != Marked32)
    {
        return true;
    }
    std::vector<uint8_t> extra(extraLength);
    return in.Read(extra.data(), extraLength).LastRead() == extraLength &&
           Zip64Offset(extra, header, record.localHeader);
}

// Orders paths as a walk of their folders meets them: '/' before every other
// byte, so that all that lies below a folder follows the folder's own name
// at once ("a/b", "a/b/c", "a/b c").
bool InFolderOrder(const std::string& a, const std::string& b)
{
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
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
// where another entry needs a folder. In folder order a clash is always
// between neighbours, so that the cost stays with the length of the names.
bool LandApart(const std::vector<ListedEntry>& entries)
{
    std::vector<std::string> landed;
    for (const ListedEntry& entry : entries)
    {
        if (!entry.isDir)
        {
            landed.emplace_back(LandingPath(entry.internalName).utf8_str());
        }
    }
    std::sort(landed.begin(), landed.end(), InFolderOrder);
    for (size_t i = 1; i < landed.size(); ++i)
    {
        const std::string& above = landed[i - 1];
        const std::string& here = landed[i];
        if (here.compare(0, above.length(), above) == 0 &&
            (here.length() == above.length() || here[above.length()] == '/'))
        {
            return false;
        }
    }
    return true;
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
    ForEachPart(internalName,
                [&](size_t start, size_t end)
                {
                    if (end == start || (end - start == 1 && internalName[start] == '.'))
                    {
                        return;
                    }
                    if (!path.empty())
                    {
                        path += wxUniChar('/');
                    }
                    path.append(internalName, start, end - start);
                });
    return path;
}

wxString LandingPath(const wxString& internalName)
{
    const wxString path = WritingPath(internalName);
    return wxFileName::IsCaseSensitive() ? path : path.Lower();
}

bool IsHidden(const wxString& internalName)
{
    bool hidden = false;
    ForEachPart(internalName, [&](size_t start, size_t end)
                { hidden = hidden || (end - start > 1 && internalName[start] == '.'); });
    return hidden;
}

bool Takes(const CZip::UnzipRules& rules, const wxString& internalName, bool isDir)
{
    return !isDir && (!rules.skipHidden || !IsHidden(internalName));
}

wxString ListedName(const std::string& stored, uint32_t flags, const wxMBConv& conv, bool& isDir)
{
    // The bytes go through the same steps as in the reader, embedded zeros
    // and all.
    wxCharBuffer bytes(stored.length());
    std::copy(stored.begin(), stored.end(), bytes.data());
    const wxString decoded(bytes, (flags & Utf8NameFlag) != 0 ? wxConvUTF8 : conv);
    return wxZipEntry::GetInternalName(decoded, wxPATH_UNIX, &isDir);
}

bool FitsTheFileSystem(size_t targetFolderBytes, const wxString& internalName)
{
    // The buffer lives in the string that it converts.
    const wxString written = WritingPath(internalName);
    const wxScopedCharBuffer path = written.utf8_str();
    const size_t length = path.length();
    // A separator joins the path to the target folder.
    if (targetFolderBytes + 1 + length > PATH_MAX - 1)
    {
        return false;
    }
    for (size_t start = 0; start <= length;)
    {
        const char* slash = std::find(path.data() + start, path.data() + length, '/');
        const size_t end = static_cast<size_t>(slash - path.data());
        if (end - start > NAME_MAX)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool ReadDirectory(wxInputStream& in, const DirectoryLimits& limits, const wxMBConv& conv,
                   std::vector<StoredEntry>& records)
{
    const wxFileOffset length = in.GetLength();
    Directory found{};
    if (length < static_cast<wxFileOffset>(EndRecordSize) || !ReadEndRecord(in, length, found))
    {
        return false;
    }
    // Nothing of the directory is read before its claims are within what
    // its entries can take and what the archive holds.
    const uint64_t available = static_cast<uint64_t>(length);
    if (found.count > limits.maxEntries || found.size > found.count * MaxRecordSize ||
        found.offset > available || found.size > available - found.offset)
    {
        return false;
    }
    // Record by record, so that what is taken stays within what the records
    // really hold, whatever size the end record claims.
    uint64_t used = 0;
    for (uint64_t i = 0; i < found.count; ++i)
    {
        StoredEntry record;
        size_t recordSize = 0;
        if (in.SeekI(static_cast<wxFileOffset>(found.offset + used)) == wxInvalidOffset ||
            !ReadRecord(in, found.size - used, limits, conv, record, recordSize))
        {
            return false;
        }
        records.push_back(std::move(record));
        used += recordSize;
    }
    return used == found.size;
}

CheckedEntries Check(const std::vector<StoredEntry>& stored,
                     const std::vector<ListedEntry>& entries, const CZip::UnzipRules& rules)
{
    if (stored.empty() ||
        !std::all_of(stored.begin(), stored.end(),
                     [](const StoredEntry& record) { return IsSafeEntryName(record.name); }) ||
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
