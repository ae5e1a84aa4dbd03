/*
 * Assembles zip archives byte by byte in memory, all fields little-endian. BuildRawZip writes each
 * entry's local header and data and collects the matching central directory records apart. It then
 * appends the directory and the end records, in zip64 form when the layout asks. The end record
 * builders are also used on their own. Zip64Claim patches a finished two-entry archive, and
 * DeflatedEntry prepares compressed input.
 */
#include "raw_zip.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/file.h>
#include <wx/mstream.h>
#include <wx/zstream.h>

namespace TestSupport
{

namespace
{

// Writes the low 16 bits, low byte first; higher bits are dropped, so a count or length above
// 65535 wraps.
void Put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t value)
{
    // Low half first: 0x04034B50 comes out as the bytes 50 4B 03 04.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void Put64(std::vector<unsigned char>& out, uint64_t value)
{
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

void PutBytes(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

constexpr uint32_t Marked = 0xFFFFFFFF;

// A zip64 extra field with the values given, in their order.
std::string Zip64Extra(const std::vector<uint64_t>& values)
{
    // Header id 1 and a data size of 8 per value: two values make a 4 + 16 = 20 byte field.
    std::vector<unsigned char> field;
    Put16(field, 0x0001);
    Put16(field, static_cast<uint32_t>(8 * values.size()));
    for (const uint64_t value : values)
    {
        Put64(field, value);
    }
    return std::string(field.begin(), field.end());
}

} // namespace

std::vector<unsigned char> BuildRawZip(const std::vector<RawEntry>& entries,
                                       const RawLayout& layout)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> central;
    for (const RawEntry& entry : entries)
    {
        Kivra::CRC::CCRC32X calculator;
        calculator.Update(entry.data.data(), static_cast<uint32_t>(entry.data.size()));
        const bool deflated = entry.method == 8;
        // Deflated entries keep the crc computed over the uncompressed bytes, because a crc of
        // data here would cover the compressed stream.
        const uint32_t crc = entry.overrideCRC || deflated ? entry.crc : calculator.GetValue();
        const uint32_t packed =
            entry.overrideSize ? entry.size : static_cast<uint32_t>(entry.data.size());
        const uint32_t size = deflated ? entry.inflatedSize : packed;
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const bool markOffset = layout.zip64 && entry.markOffset;
        const bool markPacked = layout.zip64 && entry.markStoredSize;
        // The local zip64 field always carries both sizes, uncompressed first, to match the
        // all-ones size fields of the local header.
        const std::string localExtra = layout.zip64 ? Zip64Extra({size, packed}) : "";
        // In the directory, zip -fz marks only the size that the data
        // inflates to; the values marked follow one another in this order.
        std::vector<uint64_t> marked = {size};
        if (markPacked)
        {
            marked.push_back(packed);
        }
        if (markOffset)
        {
            marked.push_back(offset);
        }
        // A test's own extra bytes follow the zip64 field, and only in the directory record, never
        // in the local header.
        const std::string centralExtra = (layout.zip64 ? Zip64Extra(marked) : "") + entry.extra;

        Put32(out, 0x04034B50);
        // As version needed to extract: 45 for zip64, 20 for deflate, 10 otherwise.
        const uint16_t needed = layout.zip64 ? 45 : deflated ? 20 : 10;
        Put16(out, needed);
        Put16(out, entry.flags);
        Put16(out, entry.method);
        Put16(out, entry.dosTime);
        Put16(out, entry.dosDate);
        Put32(out, crc);
        Put32(out, layout.zip64 ? Marked : packed);
        Put32(out, layout.zip64 ? Marked : size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, static_cast<uint32_t>(localExtra.size()));
        PutText(out, entry.name);
        PutText(out, localExtra);
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        Put32(central, 0x02014B50);
        Put16(central, 20); // made by: MS-DOS
        Put16(central, needed);
        Put16(central, entry.flags);
        Put16(central, entry.method);
        Put16(central, entry.dosTime);
        Put16(central, entry.dosDate);
        Put32(central, crc);
        // The stored size turns to all ones only with markStoredSize; otherwise its real value is
        // written here and left out of the extra field.
        Put32(central, markPacked ? Marked : packed);
        Put32(central, layout.zip64 ? Marked : size);
        Put16(central, static_cast<uint32_t>(entry.name.size()));
        Put16(central, static_cast<uint32_t>(centralExtra.size()));
        Put16(central, static_cast<uint32_t>(entry.comment.size()));
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, markOffset ? Marked : offset);
        PutText(central, entry.name);
        PutText(central, centralExtra);
        PutText(central, entry.comment);
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    const auto count = static_cast<uint32_t>(entries.size());
    const auto centralSize = static_cast<uint32_t>(central.size());
    if (layout.zip64)
    {
        // The zip64 end record starts where the directory ends, and the locator written after it
        // points back to that position.
        const uint64_t zip64End = out.size();
        PutBytes(out, Zip64EndRecord(count, centralSize, centralOffset));
        PutBytes(out, Zip64Locator(zip64End));
    }
    PutBytes(out, EndRecord(count, centralSize, layout.zip64 ? Marked : centralOffset,
                            static_cast<uint32_t>(layout.comment.size())));
    PutText(out, layout.comment);
    return out;
}

std::vector<unsigned char> EndRecord(uint32_t entries, uint32_t directorySize,
                                     uint32_t directoryOffset, uint32_t commentLength)
{
    std::vector<unsigned char> out;
    Put32(out, 0x06054B50);
    // Disk numbers are zero, and the count is written twice, once for this disk and once in total.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, commentLength);
    return out;
}

std::vector<unsigned char> Zip64EndRecord(uint64_t entries, uint64_t directorySize,
                                          uint64_t directoryOffset)
{
    std::vector<unsigned char> out;
    Put32(out, 0x06064B50);
    // 44 is the record's 56 bytes less the 4-byte signature and this 8-byte size field.
    Put64(out, 44); // the size of what follows
    Put16(out, 45); // made by
    Put16(out, 45); // needed
    Put32(out, 0);  // this disk
    Put32(out, 0);  // the directory's disk
    Put64(out, entries);
    Put64(out, entries);
    Put64(out, directorySize);
    Put64(out, directoryOffset);
    return out;
}

std::vector<unsigned char> Zip64Locator(uint64_t zip64EndRecord)
{
    std::vector<unsigned char> out;
    Put32(out, 0x07064B50);
    Put32(out, 0); // the zip64 end record's disk
    Put64(out, zip64EndRecord);
    Put32(out, 1); // disks
    return out;
}

std::vector<unsigned char> Zip64Claim(std::optional<uint64_t> entries,
                                      std::optional<uint64_t> directorySize,
                                      std::optional<uint64_t> directoryOffset)
{
    RawEntry a;
    a.name = "a";
    a.data = {1};
    RawEntry b = a;
    b.name = "b";
    std::vector<unsigned char> out = BuildRawZip({a, b}, {true, ""});
    // The tail is the 22-byte end record with no comment, preceded by the 20-byte locator and the
    // 56-byte zip64 end record. So for an archive of S bytes, the zip64 end record starts at S -
    // 98.
    const size_t end = out.size() - 22;
    const size_t zip64End = end - 20 - 56;
    const auto patch = [&](size_t at, size_t bytes, uint64_t value)
    {
        for (size_t i = 0; i < bytes; ++i)
        {
            out[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    if (entries)
    {
        // Four bytes at end+8 cover both 16-bit entry counts, setting each to 0xFFFF. Offsets 24
        // and 32 of the zip64 record hold its two 64-bit counts.
        patch(end + 8, 4, Marked);
        patch(zip64End + 24, 8, *entries);
        patch(zip64End + 32, 8, *entries);
    }
    if (directorySize)
    {
        // end+12 is the classic directory size, and zip64End+40 is its 64-bit form.
        patch(end + 12, 4, Marked);
        patch(zip64End + 40, 8, *directorySize);
    }
    if (directoryOffset)
    {
        // In a zip64 layout the classic offset is already all ones, so only the zip64 record
        // changes.
        patch(zip64End + 48, 8, *directoryOffset);
    }
    return out;
}

bool WriteSparseArchive(const wxString& path, uint32_t directorySize)
{
    // With offset 0 and the record placed right after directorySize bytes, the claimed directory
    // is exactly the zeros before it, and the file ends up directorySize + 22 bytes long.
    const std::vector<unsigned char> end = EndRecord(1, directorySize, 0);
    wxFile file;
    return file.Create(path, true) && file.Seek(directorySize) == directorySize &&
           file.Write(end.data(), end.size()) == end.size() && file.Close();
}

RawEntry DeflatedEntry(const std::string& name, const std::vector<unsigned char>& bytes)
{
    RawEntry entry;
    entry.name = name;
    entry.method = 8;
    entry.inflatedSize = static_cast<uint32_t>(bytes.size());
    Kivra::CRC::CCRC32X calculator;
    calculator.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    entry.crc = calculator.GetValue();
    wxMemoryOutputStream memory;
    {
        // Raw deflate with no zlib header, as zip method 8 stores it. The inner block ends the
        // stream, so its final bytes are in memory before its size is read.
        wxZlibOutputStream deflate(memory, 9, wxZLIB_NO_HEADER);
        deflate.Write(bytes.data(), bytes.size());
    }
    entry.data.resize(memory.GetSize());
    memory.CopyTo(entry.data.data(), entry.data.size());
    return entry;
}

} // namespace TestSupport
