#include "tamlo/zip/ArchiveRules.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace Tamlo::Zip;

namespace
{

// The bytes of the target folder's path in these cases.
constexpr size_t TargetFolder = 20;

// Names in UTF-8; stored, so that an entry takes the bytes it unpacks to.
ListedEntry File(const char* name, wxFileOffset size = 3)
{
    return {wxString::FromUTF8(name), size, false, 0, size};
}

ListedEntry Folder(const char* name)
{
    return {name, 0, true, 0, 0};
}

// The records of an archive that stores the names as listed.
std::vector<StoredEntry> RecordsOf(const std::vector<ListedEntry>& entries)
{
    std::vector<StoredEntry> records;
    for (const ListedEntry& entry : entries)
    {
        records.push_back(
            {std::string(entry.internalName.utf8_str()), entry.internalName, entry.isDir, 0});
    }
    return records;
}

StoredEntry Record(const char* stored, const char* listed)
{
    return {stored, listed, false, 0};
}

// A name of length bytes, "a/a/.../a" up to the last, with a part every
// two bytes.
std::string Deep(size_t length)
{
    std::string name(length, 'a');
    for (size_t i = 1; i < length; i += 2)
    {
        name[i] = '/';
    }
    return name;
}

const CZip::UnzipRules AnyArchive{CZip::MaxEntries, CZip::MaxEntrySize, false};
const CZip::UnzipRules Bank{3, 332, true};
const CZip::UnzipRules KeepHidden{3, 332, false};

// A name of length bytes in parts of 200 bytes.
std::string Long(size_t length)
{
    std::string name(length, 'p');
    for (size_t slash = 200; slash + 1 < length; slash += 201)
    {
        name[slash] = '/';
    }
    return name;
}

std::string Repeat(const std::string& text, size_t times)
{
    std::string repeated;
    for (size_t i = 0; i < times; ++i)
    {
        repeated += text;
    }
    return repeated;
}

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
        // In plain byte order another name comes between the file and the
        // one that needs it as a folder.
        {AnyArchive, {File("a/b"), File("a/b c"), File("a/b/c")}, Problem::Corrupt, 0},
        {AnyArchive, {File("a/b/c"), File("a/b c"), File("a/b")}, Problem::Corrupt, 0},
        {AnyArchive, {File("a/b c"), File("a/b/c"), File("a/bc")}, Problem::None, 3},
        // Bytes of 0x80 and up, as in "\xC3\xA4", come after '/' too.
        {AnyArchive, {File("a/b"), File("a/b\xC3\xA4"), File("a/b/c")}, Problem::Corrupt, 0},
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
        const CheckedEntries checked = Check(RecordsOf(c.entries), c.entries, c.rules);
        EXPECT_EQ(checked.problem, c.problem) << "row " << row;
        EXPECT_EQ(checked.files, c.files) << "row " << row;
    }
}

TEST(ArchiveRules, CheckReadsNamesAsStoredAndAsDecoded)
{
    // The toolkit lists "/x" as "x": only the stored name shows the root.
    EXPECT_EQ(Check({Record("/x", "x")}, {File("x")}, AnyArchive).problem, CZip::Problem::Corrupt);
    // A name that decoding made unsafe.
    EXPECT_EQ(Check({Record("a", "../a")}, {File("../a")}, AnyArchive).problem,
              CZip::Problem::Corrupt);
    EXPECT_EQ(Check({Record("./x", "x")}, {File("x")}, AnyArchive).problem, CZip::Problem::None);
}

TEST(ArchiveRules, NamesMustFitTheFileSystemBelowTheTargetFolder)
{
    // The target folder and the separator after it take their part of PATH_MAX.
    const size_t room = PATH_MAX - 1 - TargetFolder - 1;
    const struct
    {
        std::string name;
        bool fits;
    } cases[] = {
        {std::string(NAME_MAX, 'p'), true},
        {std::string(NAME_MAX + 1, 'p'), false},
        {"f/" + std::string(NAME_MAX + 1, 'p') + "/g", false},
        {Long(room), true},
        {Long(room + 1), false},
        // As written: empty and "." parts lead nowhere.
        {"./" + Long(room), true},
        {Long(room - 2) + "//p", true},
        // Counted in UTF-8 bytes.
        {Repeat("\xC3\xA4", NAME_MAX / 2) + "p", true},
        {Repeat("\xC3\xA4", NAME_MAX / 2 + 1), false},
        // 32,767 folders above a file, in the most a name can hold.
        {Deep(0xFFFF), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FitsTheFileSystem(TargetFolder, wxString::FromUTF8(c.name)), c.fits)
            << c.name.substr(0, 40) << "... (" << c.name.length() << " bytes)";
    }
    EXPECT_FALSE(FitsTheFileSystem(PATH_MAX - 2, "p"));
    EXPECT_TRUE(FitsTheFileSystem(PATH_MAX - 3, "p"));
}
