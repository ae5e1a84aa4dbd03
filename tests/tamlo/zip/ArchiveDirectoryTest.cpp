#include "tamlo/zip/ArchiveDirectory.h"

#include "tamlo/zip/CZip.h"

#include "raw_zip.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Tamlo::Zip;
using TestSupport::BuildRawZip;
using TestSupport::EndRecord;
using TestSupport::RawEntry;
using TestSupport::Zip64Claim;
using TestSupport::Zip64Locator;

namespace
{

RawEntry Stored(const std::string& name)
{
    RawEntry entry;
    entry.name = name;
    entry.data = {1, 2, 3};
    return entry;
}

// The bytes of the target folder's path in these cases.
constexpr size_t TargetFolder = 20;

bool ReadRecords(wxInputStream& in, size_t maxEntries, std::vector<StoredEntry>& records)
{
    return ReadDirectory(in, {maxEntries, TargetFolder}, wxConvUTF8, records);
}

bool ReadNames(const std::vector<unsigned char>& bytes, size_t maxEntries,
               std::vector<std::string>& names)
{
    wxMemoryInputStream in(bytes.data(), bytes.size());
    std::vector<StoredEntry> records;
    const bool read = ReadRecords(in, maxEntries, records);
    for (const StoredEntry& record : records)
    {
        names.push_back(record.name);
    }
    return read;
}

// An archive in memory that notes where each read of it began.
class RecordedInput : public wxInputStream
{
public:
    explicit RecordedInput(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}

    wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(m_bytes.size()); }
    bool IsSeekable() const override { return true; }

    bool ReadFrom(size_t at) const
    {
        return std::find(m_starts.begin(), m_starts.end(), at) != m_starts.end();
    }

protected:
    size_t OnSysRead(void* buffer, size_t size) override
    {
        m_starts.push_back(m_at);
        const size_t n = m_at < m_bytes.size() ? std::min(size, m_bytes.size() - m_at) : 0;
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), n,
                    static_cast<unsigned char*>(buffer));
        m_at += n;
        if (n < size)
        {
            m_lasterror = wxSTREAM_EOF;
        }
        return n;
    }

    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override
    {
        const wxFileOffset from = mode == wxFromStart     ? 0
                                  : mode == wxFromCurrent ? static_cast<wxFileOffset>(m_at)
                                                          : GetLength();
        if (from + offset < 0)
        {
            return wxInvalidOffset;
        }
        m_at = static_cast<size_t>(from + offset);
        m_lasterror = wxSTREAM_NO_ERROR;
        return static_cast<wxFileOffset>(m_at);
    }

    wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(m_at); }

private:
    const std::vector<unsigned char>& m_bytes;
    size_t m_at = 0;
    std::vector<size_t> m_starts;
};

void Put(std::vector<unsigned char>& bytes, size_t at, size_t size, uint64_t value)
{
    for (size_t i = 0; i < size; ++i)
    {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void Put16(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    Put(bytes, at, 2, value);
}

// Where a central directory begins: its first record's signature.
size_t FirstRecord(const std::vector<unsigned char>& bytes)
{
    const unsigned char signature[] = {'P', 'K', 1, 2};
    return static_cast<size_t>(
        std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature)) -
        bytes.begin());
}

std::vector<RawEntry> TwoEntries()
{
    return {Stored("a"), Stored("b")};
}

} // namespace

TEST(ArchiveDirectory, StoredNamesAreReadAsTheArchiveHoldsThem)
{
    // The toolkit's reader drops the leading "/" of the first one.
    const std::vector<std::string> stored = {"/abs/x", "./a", "a\\b", "ok"};
    std::vector<RawEntry> entries;
    for (const std::string& name : stored)
    {
        entries.push_back(Stored(name));
    }
    const std::vector<unsigned char> bytes = BuildRawZip(entries);
    std::vector<std::string> names;
    ASSERT_TRUE(ReadNames(bytes, stored.size(), names));
    EXPECT_EQ(names, stored);

    // One more than the caller takes refuses the archive.
    names.clear();
    EXPECT_FALSE(ReadNames(bytes, stored.size() - 1, names));

    names.clear();
    EXPECT_TRUE(ReadNames(BuildRawZip({}), 0, names));
    EXPECT_TRUE(names.empty());
    // A record of no name is the header alone.
    names.clear();
    EXPECT_TRUE(ReadNames(BuildRawZip({Stored("")}), 1, names));
    EXPECT_EQ(names, std::vector<std::string>{""});
    // An empty directory may begin where the archive ends.
    EXPECT_TRUE(ReadNames(EndRecord(0, 0, 22), 0, names));

    // Each name is checked as it is read: one that no file can have ends the
    // reading.
    names.clear();
    EXPECT_FALSE(ReadNames(BuildRawZip({Stored(std::string(NAME_MAX + 1, 'n'))}), 1, names));
}

TEST(ArchiveDirectory, TheEndRecordIsFoundBeforeAnyCommentThatFitsItsLength)
{
    const std::vector<unsigned char> bare = BuildRawZip({Stored("a")});
    // 21 bytes are too few for an end record, even one that begins there.
    for (const size_t comment : {size_t(0), size_t(1), size_t(21), size_t(0xFFFF)})
    {
        std::vector<unsigned char> bytes = bare;
        Put16(bytes, bytes.size() - 2, static_cast<uint32_t>(comment));
        bytes.resize(bytes.size() + comment, 'c');
        if (comment == 21)
        {
            Put(bytes, bytes.size() - 21, 4, 0x06054B50);
        }
        std::vector<std::string> names;
        EXPECT_TRUE(ReadNames(bytes, 1, names)) << comment;
        EXPECT_EQ(names, std::vector<std::string>{"a"}) << comment;
    }
    // Further from the end than the longest comment, it is not looked for.
    std::vector<unsigned char> bytes = bare;
    bytes.resize(bytes.size() + 0x10000, 'c');
    std::vector<std::string> names;
    EXPECT_FALSE(ReadNames(bytes, 1, names));
}

TEST(ArchiveDirectory, DirectoriesThatCannotBeReadRefuseTheArchive)
{
    const std::vector<unsigned char> good = BuildRawZip({Stored("a"), Stored("b")});
    const size_t endRecord = good.size() - 22;
    // The central directory: two records of 46 bytes and a one-byte name.
    const size_t directory = good.size() - 22 - 2 * 47;
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
    } patches[] = {
        {"no end record", endRecord, 0},
        {"more records than the directory holds", endRecord + 10, 3},
        {"a directory beyond the archive's end", endRecord + 16, 0xFFFF},
        {"a directory that begins elsewhere", endRecord + 16, 1},
        {"a name that runs past the directory", directory + 47 + 28, 2},
        {"a comment that runs past the directory", directory + 47 + 32, 1},
        {"a record without its signature", directory + 47, 0},
        // Its records end one byte before the end record says.
        {"a size one byte larger than its records", endRecord + 12, 2 * 47 + 1},
    };
    for (const auto& p : patches)
    {
        std::vector<unsigned char> bytes = good;
        Put16(bytes, p.at, p.value);
        std::vector<std::string> names;
        EXPECT_FALSE(ReadNames(bytes, CZip::MaxEntries, names)) << p.what;
    }
    for (const size_t size : {size_t(0), size_t(21), size_t(100)})
    {
        for (const unsigned char byte : {'x', '\0'})
        {
            std::vector<std::string> names;
            EXPECT_FALSE(ReadNames(std::vector<unsigned char>(size, byte), CZip::MaxEntries, names))
                << size << " bytes of " << int(byte);
        }
    }
}

TEST(ArchiveDirectory, NamesAreDecodedAsTheToolkitDecodesThem)
{
    const struct
    {
        std::string name;
        uint16_t flags;
    } cases[] = {
        {"Kit 000.qvxk", 0},
        {"Bank/", 0},
        {"./a", 0},
        {"/abs", 0},
        {"a/./b/", 0},
        {"//x", 0},
        {".", 0},
        {"./", 0},
        {"a\\b", 0},
        {"\xC3\xA4", 0x800},
        {"\xE9", 0x800},
        {"\xE9", 0},
        {{"n\0x", 3}, 0},
        {"..", 0},
        {"./.././", 0},
        // Only bit 11 says UTF-8; bit 0 is another flag.
        {"\xE9", 0x0001},
    };
    std::vector<RawEntry> entries;
    for (const auto& c : cases)
    {
        entries.push_back(Stored(c.name));
        entries.back().flags = c.flags;
    }
    const std::vector<unsigned char> bytes = BuildRawZip(entries);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    // Latin-1 tells UTF-8 apart whatever the locale.
    wxZipInputStream zip(in, wxConvISO8859_1);
    size_t row = 0;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()), ++row)
    {
        ASSERT_LT(row, std::size(cases));
        bool isDir = false;
        EXPECT_EQ(ListedName(cases[row].name, cases[row].flags, wxConvISO8859_1, isDir),
                  entry->GetInternalName())
            << "row " << row;
        EXPECT_EQ(isDir, entry->IsDir()) << "row " << row;
    }
    EXPECT_EQ(row, std::size(cases));
}

TEST(ArchiveDirectory, AZip64DirectoryIsReadThroughItsLocator)
{
    std::vector<RawEntry> entries = TwoEntries();
    entries[1].markOffset = true;
    // Its offset follows both sizes in the zip64 extra field.
    entries.push_back(Stored("c"));
    entries[2].markOffset = true;
    entries[2].markStoredSize = true;
    const std::vector<unsigned char> bytes = BuildRawZip(entries, {true, ""});
    wxMemoryInputStream in(bytes.data(), bytes.size());
    std::vector<StoredEntry> records;
    ASSERT_TRUE(ReadRecords(in, 3, records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "a");
    EXPECT_EQ(records[1].name, "b");
    // A local header of 30 bytes, a one-byte name, a zip64 extra field of
    // 20 bytes and 3 bytes of data before the second one.
    EXPECT_EQ(records[0].localHeader, 0u);
    EXPECT_EQ(records[1].localHeader, 54u);
    EXPECT_EQ(records[2].localHeader, 108u);

    // Another extra field before the zip64 one is passed over.
    const std::string other("\xFE\xCA\x02\x00xy", 6);
    entries[1].extra = other;
    std::vector<unsigned char> later = BuildRawZip(entries, {true, ""});
    // The first record's zip64 extra field holds one value; the second's,
    // two, then the other field.
    const size_t extra = FirstRecord(later) + CentralHeaderSize + 1 + 12 + CentralHeaderSize + 1;
    std::rotate(later.begin() + static_cast<std::ptrdiff_t>(extra),
                later.begin() + static_cast<std::ptrdiff_t>(extra + 20),
                later.begin() + static_cast<std::ptrdiff_t>(extra + 20 + other.size()));
    wxMemoryInputStream again(later.data(), later.size());
    records.clear();
    ASSERT_TRUE(ReadRecords(again, 3, records));
    EXPECT_EQ(records[1].localHeader, 54u);
    // One that runs past its record hides the zip64 field behind it.
    Put(later, extra + 2, 2, 0xFF);
    wxMemoryInputStream runsPast(later.data(), later.size());
    records.clear();
    EXPECT_FALSE(ReadRecords(runsPast, 3, records));

    // Past 16 MB, the offsets take the high bytes of their zip64 fields.
    std::vector<RawEntry> large(17, Stored("f"));
    for (RawEntry& entry : large)
    {
        entry.data.resize(1024 * 1024);
        entry.markOffset = true;
    }
    const std::vector<unsigned char> past16MB = BuildRawZip(large, {true, ""});
    wxMemoryInputStream far(past16MB.data(), past16MB.size());
    records.clear();
    ASSERT_TRUE(ReadRecords(far, 17, records));
    EXPECT_EQ(records[16].localHeader, 16 * (30 + 1 + 20 + 1024 * 1024u));

    // A record that marks its offset needs a zip64 field to give it, not
    // no extra field, nor another one only.
    for (const std::string& extraField : {std::string(), other})
    {
        RawEntry a = Stored("a");
        a.extra = extraField;
        std::vector<unsigned char> noField = BuildRawZip({a});
        Put(noField, FirstRecord(noField) + 42, 4, 0xFFFFFFFF);
        wxMemoryInputStream withoutField(noField.data(), noField.size());
        records.clear();
        EXPECT_FALSE(ReadRecords(withoutField, 1, records)) << extraField.size();
    }

    // A record that marks its offset needs it in its zip64 field, not in the
    // bytes after that field.
    entries[1].markOffset = false;
    std::vector<unsigned char> unmarked = BuildRawZip(entries, {true, ""});
    Put(unmarked, FirstRecord(unmarked) + CentralHeaderSize + 1 + 12 + 42, 4, 0xFFFFFFFF);
    wxMemoryInputStream withoutOffset(unmarked.data(), unmarked.size());
    records.clear();
    EXPECT_FALSE(ReadRecords(withoutOffset, 3, records));
}

TEST(ArchiveDirectory, ARecordLargerThanAnyTwoOfItsPartsIsRead)
{
    // A name as long as the file system takes, an extra field of 65,532
    // bytes and a comment of 65,535: one record of 131,368 bytes.
    RawEntry entry = Stored(std::string(255, 'n'));
    entry.extra = std::string("\xFE\xCA\xF8\xFF", 4) + std::string(0xFFF8, '\0');
    entry.comment = std::string(0xFFFF, 'c');
    std::vector<std::string> names;
    EXPECT_TRUE(ReadNames(BuildRawZip({entry}), 1, names));
    EXPECT_EQ(names, std::vector<std::string>{entry.name});
}

TEST(ArchiveDirectory, DirectoriesAreRefusedBeforeAnyRecordIsReadWhenTheirEndsDoNotAgree)
{
    const std::vector<unsigned char> zip64 = BuildRawZip(TwoEntries(), {true, ""});
    const size_t end = zip64.size() - 22;
    const size_t locator = end - 20;
    const size_t zip64End = locator - 56;
    const auto patched = [&](size_t at, size_t size, uint64_t value)
    {
        std::vector<unsigned char> bytes = zip64;
        Put(bytes, at, size, value);
        return bytes;
    };

    // One real record, and a claim of a directory that many bytes, which
    // the archive holds. No record takes more than a header of 46 bytes
    // and three parts of 65,535.
    const auto oneRecordClaiming = [](size_t size)
    {
        std::vector<unsigned char> bytes = BuildRawZip({Stored("a")});
        bytes.resize(bytes.size() - 22);
        const size_t directory = FirstRecord(bytes);
        bytes.resize(directory + size);
        const std::vector<unsigned char> claim =
            EndRecord(1, static_cast<uint32_t>(size), static_cast<uint32_t>(directory));
        bytes.insert(bytes.end(), claim.begin(), claim.end());
        return bytes;
    };
    const size_t largestRecord = 46 + 3 * 65535;

    // The toolkit's reader would follow a locator 42 bytes before the end of
    // the comment; zip tools put theirs before the end record.
    std::vector<unsigned char> locatorInComment(zip64.begin(), zip64.begin() + locator);
    const std::vector<unsigned char> classicEnd =
        EndRecord(2, static_cast<uint32_t>(zip64End - FirstRecord(zip64)),
                  static_cast<uint32_t>(FirstRecord(zip64)), 60);
    locatorInComment.insert(locatorInComment.end(), classicEnd.begin(), classicEnd.end());
    std::vector<unsigned char> comment(60, 'c');
    const std::vector<unsigned char> follow = Zip64Locator(zip64End);
    std::copy(follow.begin(), follow.end(), comment.begin() + 18);
    locatorInComment.insert(locatorInComment.end(), comment.begin(), comment.end());

    // As zip tools write it, with its classic fields all told, so that the
    // toolkit's reader would take the classic directory and miss the locator.
    std::vector<unsigned char> commented = BuildRawZip(TwoEntries(), {true, "comment"});
    Put(commented, commented.size() - 7 - 22 + 16, 4, FirstRecord(commented));

    std::vector<unsigned char> locatorAtStart = Zip64Locator(0);
    const std::vector<unsigned char> emptyEnd = EndRecord(0, 0, 0);
    locatorAtStart.insert(locatorAtStart.end(), emptyEnd.begin(), emptyEnd.end());

    const uint64_t all = UINT64_MAX;
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"a claim past what its records can take", oneRecordClaiming(largestRecord + 1)},
        {"a locator that points past the file", patched(locator + 8, 8, zip64.size())},
        {"a locator that points at other bytes", patched(locator + 8, 8, 0)},
        {"a locator that points where no zip64 end record is", patched(zip64End, 4, 0)},
        {"2^64 - 1 entries", Zip64Claim(all, std::nullopt, std::nullopt)},
        {"a directory of 2^64 - 1 bytes", Zip64Claim(std::nullopt, all, std::nullopt)},
        {"a directory at 2^64 - 1", Zip64Claim(std::nullopt, std::nullopt, all)},
        {"a classic count that disagrees", patched(end + 8, 4, 0x00030003)},
        {"a classic size that disagrees", patched(end + 12, 4, 1)},
        {"a classic offset that disagrees", patched(end + 16, 4, 1)},
        {"a zip64 archive with a comment", commented},
        {"a locator inside the comment", locatorInComment},
        // The toolkit's reader would look for it there too.
        {"a locator at the archive's start that leads nowhere", locatorAtStart},
    };
    for (const auto& c : cases)
    {
        RecordedInput in(c.bytes);
        std::vector<StoredEntry> records;
        EXPECT_FALSE(ReadRecords(in, CZip::MaxEntries, records)) << c.what;
        EXPECT_FALSE(in.ReadFrom(FirstRecord(c.bytes))) << c.what;
    }
    // A claim that its records can take is looked at, and found wrong.
    {
        const std::vector<unsigned char> bytes = oneRecordClaiming(largestRecord);
        RecordedInput in(bytes);
        std::vector<StoredEntry> records;
        EXPECT_FALSE(ReadRecords(in, CZip::MaxEntries, records));
        EXPECT_TRUE(in.ReadFrom(FirstRecord(bytes)));
    }
    // Unchanged, the same archive is read whole; so is one whose classic
    // counts are told all ones, as the zip64 end record's alone.
    for (const auto& bytes : {zip64, Zip64Claim(2, std::nullopt, std::nullopt)})
    {
        RecordedInput in(bytes);
        std::vector<StoredEntry> records;
        EXPECT_TRUE(ReadRecords(in, CZip::MaxEntries, records));
        EXPECT_TRUE(in.ReadFrom(FirstRecord(bytes)));
    }
}
