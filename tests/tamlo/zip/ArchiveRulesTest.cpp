#include "tamlo/zip/ArchiveRules.h"

#include "raw_zip.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace Tamlo::Zip;
using TestSupport::BuildRawZip;
using TestSupport::RawEntry;

namespace
{

RawEntry Stored(const std::string& name)
{
    RawEntry entry;
    entry.name = name;
    entry.data = {1, 2, 3};
    return entry;
}

bool ReadNames(const std::vector<unsigned char>& bytes, size_t maxEntries,
               std::vector<std::string>& names)
{
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return ReadStoredNames(in, maxEntries, names);
}

void Put16(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

ListedEntry File(const char* name, wxFileOffset size = 3)
{
    return {name, size, false};
}

ListedEntry Folder(const char* name)
{
    return {name, 0, true};
}

// The names as an archive stores them, when decoding changed none.
std::vector<std::string> NamesOf(const std::vector<ListedEntry>& entries)
{
    std::vector<std::string> names;
    for (const ListedEntry& entry : entries)
    {
        names.push_back(std::string(entry.internalName.utf8_str()));
    }
    return names;
}

const CZip::UnzipRules AnyArchive{CZip::MaxEntries, CZip::MaxEntrySize, false};
const CZip::UnzipRules Bank{3, 332, true};
const CZip::UnzipRules KeepHidden{3, 332, false};

} // namespace

TEST(ArchiveRules, SafeEntryNamesStayBelowTheTargetFolder)
{
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"", false},       {"/abs/x", false},     {"\\abs\\x", false}, {"C:\\x", false},
        {"c:x", false},    {"..", false},         {"../x", false},     {"a/../../x", false},
        {"ok/..", false},  {"..\\x", false},      {"a\\..\\b", false}, {"a/..\\b", false},
        {"Kit 000", true}, {"sub/Kit 001", true}, {"./a", true},       {"a//b", true},
        {"..a", true},     {"a../b", true},       {"d/.../e", true},   {"a/", true},
        {"ab:c", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
    }
}

TEST(ArchiveRules, EmptyAndDotPartsLeadNowhere)
{
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"Kit 007.qvxk", "Kit 007.qvxk"},
        {"a//b", "a/b"},
        {"./a/b", "a/b"},
        {"a/./b", "a/b"},
        {"a/b/", "a/b"},
        {"./", ""},
        {"..a/.../b", "..a/.../b"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(WritingPath(c.name), c.path) << c.name;
        EXPECT_EQ(LandingPath(c.name), c.path) << c.name;
    }
    // Where the file system ignores case, names that differ only in it land on one file.
    EXPECT_EQ(LandingPath("./Sub/KIT"), wxFileName::IsCaseSensitive() ? "Sub/KIT" : "sub/kit");
    EXPECT_EQ(WritingPath("./Sub/KIT"), "Sub/KIT");
}

TEST(ArchiveRules, FoldersAboveALandingPath)
{
    EXPECT_EQ(FoldersAbove("a/b/c"), (std::vector<wxString>{"a", "a/b"}));
    EXPECT_EQ(FoldersAbove("..a/b"), (std::vector<wxString>{"..a"}));
    EXPECT_TRUE(FoldersAbove("c").empty());
    EXPECT_TRUE(FoldersAbove("").empty());
}

TEST(ArchiveRules, HiddenEntriesAreTakenOnlyWhenTheRulesSayNotToSkipThem)
{
    const struct
    {
        const char* name;
        bool hidden;
    } cases[] = {
        {".hidden", true},    {"sub/.DS_Store", true}, {".git/objects/x", true}, {"..a", true},
        {"./Kit 000", false}, {"a//b", false},         {"a/.", false},           {"a.b/c.", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsHidden(c.name), c.hidden) << c.name;
        EXPECT_EQ(Takes(Bank, c.name, false), !c.hidden) << c.name;
        EXPECT_TRUE(Takes(KeepHidden, c.name, false)) << c.name;
        // A folder entry is never written.
        EXPECT_FALSE(Takes(KeepHidden, c.name, true)) << c.name;
    }
}

TEST(ArchiveRules, StoredNamesAreReadAsTheArchiveHoldsThem)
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
}

TEST(ArchiveRules, TheEndRecordIsFoundBeforeAnyCommentThatFitsItsLength)
{
    const std::vector<unsigned char> bare = BuildRawZip({Stored("a")});
    for (const size_t comment : {size_t(0), size_t(1), size_t(0xFFFF)})
    {
        std::vector<unsigned char> bytes = bare;
        Put16(bytes, bytes.size() - 2, static_cast<uint32_t>(comment));
        bytes.resize(bytes.size() + comment, 'c');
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

TEST(ArchiveRules, DirectoriesThatCannotBeReadRefuseTheArchive)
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
        std::vector<std::string> names;
        EXPECT_FALSE(ReadNames(std::vector<unsigned char>(size, 'x'), CZip::MaxEntries, names))
            << size;
    }
}

TEST(ArchiveRules, CheckRefusesWhatMustNotBeWrittenAndCountsWhatIsTaken)
{
    using Problem = CZip::Problem;
    const auto most = CZip::MaxEntrySize;
    const struct
    {
        CZip::UnzipRules rules;
        std::vector<ListedEntry> entries;
        Problem problem;
        size_t files;
    } cases[] = {
        {Bank, {File("Kit 000"), File("sub/Kit 001"), File("./Kit 002")}, Problem::None, 3},
        {AnyArchive, {}, Problem::Corrupt, 0},
        {AnyArchive, {File("a"), File("../x")}, Problem::Corrupt, 0},
        // Two names for one file, a file where a folder is needed, and the
        // other way round; folder entries land nowhere.
        {AnyArchive, {File("a/b"), File("./a//b")}, Problem::Corrupt, 0},
        {AnyArchive, {File("a"), File("a/b")}, Problem::Corrupt, 0},
        {AnyArchive, {File("a/./b/c"), File("a/b")}, Problem::Corrupt, 0},
        {AnyArchive, {Folder("a/"), File("a"), Folder("a/")}, Problem::None, 1},
        // The container's limit on a file's size, also for the skipped ones,
        // and a size the reader could not tell.
        {AnyArchive, {File("a", most)}, Problem::None, 1},
        {AnyArchive, {File("a", most + 1)}, Problem::Corrupt, 0},
        {Bank, {File("a"), File(".b", most + 1)}, Problem::Corrupt, 0},
        {AnyArchive, {File("a", -1)}, Problem::Corrupt, 0},
        // The caller's limits count only the files taken.
        {Bank, {File("a"), File("b"), File("c"), File("d")}, Problem::TooManyFiles, 4},
        {Bank, {File("a"), File("b"), File("c"), File(".d"), File("e/.f", 5000)}, Problem::None, 3},
        {KeepHidden, {File("a"), File("b"), File("c"), File(".d")}, Problem::TooManyFiles, 4},
        {Bank, {File("a", 332), File("b", 333)}, Problem::Corrupt, 2},
    };
    for (size_t row = 0; row < std::size(cases); ++row)
    {
        const auto& c = cases[row];
        const CheckedEntries checked = Check(NamesOf(c.entries), c.entries, c.rules);
        EXPECT_EQ(checked.problem, c.problem) << "row " << row;
        EXPECT_EQ(checked.files, c.files) << "row " << row;
    }
}

TEST(ArchiveRules, CheckReadsNamesAsStoredAndAsDecoded)
{
    // The toolkit lists "/x" as "x": only the stored name shows the root.
    EXPECT_EQ(Check({"/x"}, {File("x")}, AnyArchive).problem, CZip::Problem::Corrupt);
    // A name that decoding made unsafe.
    EXPECT_EQ(Check({"a"}, {File("../a")}, AnyArchive).problem, CZip::Problem::Corrupt);
    EXPECT_EQ(Check({"./x"}, {File("x")}, AnyArchive).problem, CZip::Problem::None);
}
