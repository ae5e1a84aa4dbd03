/*
 * Builds a ZIP archive in memory whose entries are all stored, not compressed. Each entry's local
 * header, name and data go straight into `out`. Its central directory record is collected in
 * `central` and appended after all the data, followed by the end record. The CRC-32, size and
 * extra fields come from the `RawEntry` and can be set to values that do not match the data.
 */
#include "RawZip.h"

#include "kivra/crc/CCRC32X.h"

namespace TamloTest
{

namespace
{

// Writes the low 16 bits of `value`, low byte first, as ZIP fields are little-endian; higher bits
// are dropped.
void Put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<unsigned char>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::vector<unsigned char> BuildRawZip(const std::vector<RawEntry>& entries)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> central;
    for (const RawEntry& entry : entries)
    {
        Kivra::CRC::CCRC32X calculator;
        calculator.Update(entry.data.data(), static_cast<uint32_t>(entry.data.size()));
        // An overridden CRC lets a test write an entry whose stored checksum disagrees with its
        // bytes.
        const uint32_t crc = entry.overrideCRC ? entry.crc : calculator.GetValue();
        // An overridden size goes into both size fields, while the data actually written keeps its
        // own length.
        const uint32_t size =
            entry.overrideSize ? entry.size : static_cast<uint32_t>(entry.data.size());
        // The local header's offset, which the central record has to point back to.
        const uint32_t offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034B50);
        Put16(out, 10); // version needed
        Put16(out, 0);  // flags
        Put16(out, 0);  // stored
        Put16(out, entry.dosTime);
        Put16(out, entry.dosDate);
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        // Extra fields appear only in the central record; the local header always has none.
        Put16(out, 0);
        PutText(out, entry.name);
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        Put32(central, 0x02014B50);
        Put16(central, 20); // made by: MS-DOS
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, entry.dosTime);
        Put16(central, entry.dosDate);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(entry.name.size()));
        Put16(central, static_cast<uint32_t>(entry.extra.size()));
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        PutText(central, entry.name);
        PutText(central, entry.extra);
    }
    // For a single entry "good" with 3 bytes: its local part is 30+4+3 = 37 bytes, so the
    // directory starts at 37 and holds one record of 46+4 = 50 bytes.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // The 22-byte end record: disk numbers 0, the entry count twice, the directory size and
    // offset, and an empty comment.
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

} // namespace TamloTest
