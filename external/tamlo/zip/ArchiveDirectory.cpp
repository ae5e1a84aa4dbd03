#include "tamlo/zip/ArchiveDirectory.h"

#include "tamlo/zip/ArchiveRules.h"

#include <wx/strconv.h>
#include <wx/stream.h>
#include <wx/zipstrm.h>

#include <algorithm>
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

// Where the end records put the central directory; everything in 64 bits,
// compared before it is used.
struct Directory
{
    uint64_t count;
    uint64_t size;
    uint64_t offset;
};

using EndRecord = uint8_t[EndRecordSize];
using Zip64EndRecord = uint8_t[Zip64EndRecordSize];

// The end record is the last record of the archive, but a comment of any
// length up to its limit may follow it. Its position and bytes.
bool FindEndRecord(wxInputStream& in, wxFileOffset length, wxFileOffset& at, EndRecord& record)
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

// Each classic field that is not marked must say what its zip64 field
// says: this disk, the directory's disk, the entries on this disk and in
// all, the directory's size and its offset.
bool ClassicFieldsAgree(const EndRecord& end, const Zip64EndRecord& zip64)
{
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
    return std::all_of(std::begin(fields), std::end(fields),
                       [](const auto& field)
                       { return field.classic == field.marked || field.classic == field.zip64; });
}

// The directory that the zip64 end record names, which the locator at
// locatorAt points to; it must agree with the classic end record.
bool ReadZip64EndRecord(wxInputStream& in, wxFileOffset length, wxFileOffset locatorAt,
                        const EndRecord& end, Directory& directory)
{
    uint8_t locator[Zip64LocatorSize];
    Zip64EndRecord zip64;
    if (!ReadAt(in, static_cast<uint64_t>(locatorAt), locator, sizeof locator))
    {
        return false;
    }
    const uint64_t zip64At = Get64(&locator[8]);
    const uint64_t available = static_cast<uint64_t>(length);
    if (zip64At > available || available - zip64At < Zip64EndRecordSize ||
        !ReadAt(in, zip64At, zip64, sizeof zip64) || Get32(zip64) != Zip64EndSignature ||
        !ClassicFieldsAgree(end, zip64))
    {
        return false;
    }
    directory = {Get64(&zip64[32]), Get64(&zip64[40]), Get64(&zip64[48])};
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
    EndRecord end;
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
    return !LocatorAt(in, length, locatorAt) ||
           ReadZip64EndRecord(in, length, locatorAt, end, directory);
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
    // Without an extra field there is no zip64 field to give the offset.
    std::vector<uint8_t> extra(extraLength);
    return extraLength != 0 && in.Read(extra.data(), extraLength).LastRead() == extraLength &&
           Zip64Offset(extra, header, record.localHeader);
}

} // namespace

wxString ListedName(const std::string& stored, uint32_t flags, const wxMBConv& conv, bool& isDir)
{
    // The bytes go through the same steps as in the reader, embedded zeros
    // and all.
    wxCharBuffer bytes(stored.length());
    std::copy(stored.begin(), stored.end(), bytes.data());
    const wxString decoded(bytes, (flags & Utf8NameFlag) != 0 ? wxConvUTF8 : conv);
    return wxZipEntry::GetInternalName(decoded, wxPATH_UNIX, &isDir);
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

} // namespace Tamlo::Zip
