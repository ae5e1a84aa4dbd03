#include "tamlo/zip/CZip.h"

#include "ProgressLog.h"
#include "fifo_writer.h"
#include "file_size_limit.h"
#include "raw_zip.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Tamlo::Zip::CZip;
using namespace TamloTest;
using namespace TestSupport;
namespace fs = std::filesystem;

namespace
{

RawEntry Entry(const std::string& name, std::vector<unsigned char> data = {1, 2, 3})
{
    RawEntry entry;
    entry.name = name;
    entry.data = std::move(data);
    return entry;
}

int32_t Unpack(const TempFolder& temp, const std::vector<RawEntry>& entries)
{
    WriteBytes(temp / "bank.zip", BuildRawZip(entries));
    ProgressLog progress;
    return UnzipInto(CZip(temp / "bank.zip", &progress), temp / "work/target");
}

// The files, or the folders, in a folder and below it.
size_t CountBelow(const fs::path& folder, fs::file_type type = fs::file_type::regular)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        count += entry.symlink_status().type() == type ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(CZipUnpack, NamesThatLeaveTheTargetFolderAreRefused)
{
    wxLogNull quiet;
    for (const char* name : {"/abs/x", "\\abs\\x", "C:\\x", "c:x", "..", "../x", "a/../../x",
                             "..\\x", "a\\..\\..\\x", "ok/.."})
    {
        TempFolder temp;
        EXPECT_EQ(Unpack(temp, {Entry("good"), Entry(name)}), CZip::Failed) << name;
        // Refused before anything is written, inside the folder or out of it.
        EXPECT_EQ(CountBelow(temp.FsPath()), 1u) << name;
    }
}

TEST(CZipUnpack, EntriesBeyondTheCountOfTheEndRecordAreRefused)
{
    wxLogNull quiet;
    const std::vector<unsigned char> both = BuildRawZip({Entry("good"), Entry("../x")});
    // The end record (the last 22 bytes) claims one entry; the directory
    // holds two, of 50 bytes each. The toolkit walks every record that
    // follows the first, also where the end record's size ends before it.
    const size_t endRecord = both.size() - 22;
    for (const uint32_t directorySize : {100u, 50u})
    {
        std::vector<unsigned char> bytes = both;
        bytes[endRecord + 8] = 1;
        bytes[endRecord + 10] = 1;
        bytes[endRecord + 12] = static_cast<unsigned char>(directorySize);
        TempFolder temp;
        WriteBytes(temp / "bank.zip", bytes);
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "work/target"), CZip::Failed) << directorySize;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << directorySize;
        EXPECT_EQ(CountBelow(temp.FsPath()), 1u) << directorySize;
    }
}

TEST(CZipUnpack, EntriesThatCollideRefuseTheArchive)
{
    // The second entry would silently replace the first one's bytes, or
    // needs a folder where the other one is a file.
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = {
        {"Kit 007.qvxk", "Kit 007.qvxk"},
        {"Kit 007.qvxk", "./Kit 007.qvxk"},
        {"sub/a", "sub//a"},
        {"sub/a", "sub/./a"},
        {"Kit 000.qvxk", "Kit 000.qvxk/x"},
        {"Kit 000.qvxk/x", "Kit 000.qvxk"},
        {"Kit 000.qvxk", "./Kit 000.qvxk/./x"},
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        WriteBytes(temp / "bank.zip",
                   BuildRawZip({Entry(c.first, {1}), Entry("other", {2}), Entry(c.second, {3})}));
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "work/target"), CZip::Failed)
            << c.first << " ~ " << c.second;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << c.first << " ~ " << c.second;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "work/target"))
            << "refused before anything is written";
    }

    // Names that differ only in case are two files where the file system says so.
    TempFolder temp;
    EXPECT_EQ(Unpack(temp, {Entry("Kit 007.qvxk", {1}), Entry("KIT 007.QVXK", {2})}),
              wxFileName::IsCaseSensitive() ? CZip::Done : CZip::Failed);
}

TEST(CZipUnpack, NamesWithDotsThatStayInsideAreFine)
{
    TempFolder temp;
    EXPECT_EQ(Unpack(temp, {Entry("./", {}), Entry("..a"), Entry("a../b"), Entry("./c"),
                            Entry("d/.../e"), Entry("sub/./Kit 003.qvxk")}),
              CZip::Done);
    EXPECT_TRUE(fs::exists(temp.FsPath() / "work/target/..a"));
    EXPECT_TRUE(fs::exists(temp.FsPath() / "work/target/a../b"));
    EXPECT_TRUE(fs::exists(temp.FsPath() / "work/target/d/.../e"));
    // A "." part anywhere is dropped, as a leading one is.
    EXPECT_TRUE(fs::exists(temp.FsPath() / "work/target/sub/Kit 003.qvxk"));
}

TEST(CZipUnpack, EntriesThatDoNotMatchTheirCRCOrSizeFail)
{
    wxLogNull quiet;
    RawEntry wrongCRC = Entry("b", {1, 2, 3, 4});
    wrongCRC.overrideCRC = true;
    wrongCRC.crc = 0x12345678;
    RawEntry tooLong = Entry("b", {1, 2, 3, 4});
    tooLong.overrideSize = true;
    tooLong.size = 40; // runs into the central directory
    RawEntry tooShort = Entry("b", {1, 2, 3, 4});
    tooShort.overrideSize = true;
    tooShort.size = 2;
    // Its size and CRC-32 are those of the first 2 bytes it inflates to.
    RawEntry inflatesPastItsSize = DeflatedEntry("b", {1, 2});
    inflatesPastItsSize.data = DeflatedEntry("b", {1, 2, 3, 4}).data;
    const struct
    {
        const char* what;
        RawEntry entry;
    } cases[] = {
        {"wrong CRC-32", wrongCRC},
        {"size beyond the entry", tooLong},
        {"size short of the entry", tooShort},
        {"inflates past its size", inflatesPastItsSize},
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        EXPECT_EQ(Unpack(temp, {Entry("a"), c.entry}), CZip::Failed) << c.what;
    }
}

TEST(CZipUnpack, LimitsOnEntriesAndSizes)
{
    wxLogNull quiet;
    std::vector<RawEntry> many(CZip::MaxEntries, Entry("", {}));
    for (size_t i = 0; i < many.size(); ++i)
    {
        many[i].name = "f" + std::to_string(i);
    }
    {
        TempFolder temp;
        EXPECT_EQ(Unpack(temp, many), CZip::Done);
    }
    // A folder entry counts as much as a file.
    for (const RawEntry& extra : {Entry("one-too-many"), Entry("one-too-many/", {})})
    {
        many.push_back(extra);
        TempFolder temp;
        EXPECT_EQ(Unpack(temp, many), CZip::Failed) << extra.name;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "work/target")) << extra.name;
        many.pop_back();
    }
    {
        TempFolder temp;
        const auto size = static_cast<size_t>(CZip::MaxEntrySize);
        EXPECT_EQ(Unpack(temp, {Entry("big", std::vector<unsigned char>(size, 7))}), CZip::Done);
        EXPECT_EQ(
            Unpack(temp, {Entry("small"), Entry("huge", std::vector<unsigned char>(size + 1))}),
            CZip::Failed);
        EXPECT_FALSE(fs::exists(temp.FsPath() / "work/target/small"));
    }
}

TEST(CZipUnpack, TimesFromOtherToolsStandUnlessMarked)
{
    // 2025-04-12 12:00:10 as DOS date-time.
    struct Case
    {
        std::string extra;
        int second;
    };
    for (const Case& c : {Case{"", 10}, Case{"0", 10}, Case{"1", 11}, Case{"11", 10},
                          Case{std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9), 10}})
    {
        TempFolder temp;
        RawEntry entry = Entry("file");
        entry.dosTime = 0x6005;
        entry.extra = c.extra;
        ASSERT_EQ(Unpack(temp, {entry}), CZip::Done);
        EXPECT_EQ(wxFileName(temp / "work/target/file").GetModificationTime(),
                  wxDateTime(12, wxDateTime::Apr, 2025, 12, 0, c.second))
            << c.extra;
    }
}

TEST(CZipUnpack, FoldersComeFromFileNamesOnly)
{
    TempFolder temp;
    EXPECT_EQ(Unpack(temp, {Entry("empty-dir/", {}), Entry("a/b/file")}), CZip::Done);
    EXPECT_FALSE(fs::exists(temp.FsPath() / "work/target/empty-dir"));
    EXPECT_TRUE(fs::is_regular_file(temp.FsPath() / "work/target/a/b/file"));
}

TEST(CZipUnpack, EntryThatCannotBeWrittenFails)
{
    wxLogNull quiet;
    TempFolder temp;
    // The second entry names the folder that the first one made.
    EXPECT_EQ(Unpack(temp, {Entry("d/x"), Entry("d")}), CZip::Failed);
}

TEST(CZipUnpack, MissingOrDamagedArchiveFails)
{
    wxLogNull quiet;
    TempFolder temp;
    WriteBytes(temp / "junk.zip", std::vector<unsigned char>(100, 'x'));
    WriteBytes(temp / "file", {1});
    // An archive that holds nothing is damaged: nothing failed in the system.
    WriteBytes(temp / "empty.zip", BuildRawZip({}));
    // Whatever stands in the way of the archive, the system's reason is not
    // the user's: each is told as a damaged archive.
    for (const char* name : {"missing.zip", "file/x.zip", "junk.zip", "empty.zip"})
    {
        ProgressLog progress;
        CZip zip(temp / name, &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "out"), CZip::Failed) << name;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << name;
        EXPECT_EQ(zip.GetReason(), "") << name;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "out")) << name;
    }
}

namespace
{

// The archive of the bomb: entries of 1 MiB of zeros, deflated to about 1 KiB
// each, up to the container's limits.
std::vector<unsigned char> ZipBomb(size_t entries)
{
    const RawEntry one =
        DeflatedEntry("", std::vector<unsigned char>(static_cast<size_t>(CZip::MaxEntrySize)));
    std::vector<RawEntry> all(entries, one);
    for (size_t i = 0; i < all.size(); ++i)
    {
        all[i].name = "Kit " + std::to_string(i) + ".qvxk";
    }
    return BuildRawZip(all);
}

const CZip::UnzipRules BankRules{50, 332, true};

} // namespace

TEST(CZipUnpack, CallersRulesRefuseBeforeAnythingIsWritten)
{
    wxLogNull quiet;
    const std::vector<unsigned char> bomb = ZipBomb(CZip::MaxEntries);
    ASSERT_LT(bomb.size(), 1200000u);
    std::vector<RawEntry> oneTooLarge = {Entry("Kit 000.qvxk", std::vector<unsigned char>(332)),
                                         Entry("Kit 001.qvxk", std::vector<unsigned char>(333))};
    std::vector<RawEntry> fiftyOne;
    for (int i = 0; i < 51; ++i)
    {
        fiftyOne.push_back(Entry("Kit " + std::to_string(i)));
    }
    const struct
    {
        const char* what;
        std::vector<unsigned char> archive;
        CZip::Problem problem;
        size_t files;
    } cases[] = {
        {"1000 entries of 1 MiB", bomb, CZip::Problem::TooManyFiles, 1000},
        {"51 files", BuildRawZip(fiftyOne), CZip::Problem::TooManyFiles, 51},
        {"one file too large", BuildRawZip(oneTooLarge), CZip::Problem::Corrupt, 2},
        // Skipped or not, no entry may pass the container's own limits.
        {"a hidden entry too large for any archive",
         BuildRawZip(
             {Entry("Kit 000.qvxk"),
              DeflatedEntry(".DS_Store", std::vector<unsigned char>(
                                             static_cast<size_t>(CZip::MaxEntrySize) + 1))}),
         CZip::Problem::Corrupt, 0},
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        WriteBytes(temp / "bank.zip", c.archive);
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "work/target", BankRules), CZip::Failed) << c.what;
        EXPECT_EQ(zip.GetProblem(), c.problem) << c.what;
        EXPECT_EQ(zip.GetFileCount(), c.files) << c.what;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "work/target")) << c.what;
        EXPECT_TRUE(progress.calls.empty()) << c.what;
    }
}

namespace
{

// Programs in chains of folders of their own, `depth` deep, `each` in a
// chain: "NN/a/a/.../Kit nnn.qvxk", so that they need count * depth folders.
// The chains take turns in the archive.
std::vector<RawEntry> Chains(int count, int depth, int each = 1)
{
    std::string below;
    for (int level = 1; level < depth; ++level)
    {
        below += "a/";
    }
    std::vector<RawEntry> entries;
    for (int program = 0; program < count * each; ++program)
    {
        entries.push_back(Entry(wxString::Format("%02d/", program % count).ToStdString() + below +
                                wxString::Format("Kit %03d.qvxk", program).ToStdString()));
    }
    return entries;
}

std::vector<RawEntry> With(std::vector<RawEntry> entries, const RawEntry& more)
{
    entries.push_back(more);
    return entries;
}

} // namespace

TEST(CZipUnpack, TheFoldersThatFilesNeedAreBoundedBeforeAnythingIsWritten)
{
    wxLogNull quiet;
    const struct
    {
        const char* what;
        std::vector<RawEntry> entries;
        int32_t result;
    } cases[] = {
        {"50 programs each 1,495 folders deep", Chains(50, 1495), CZip::Failed},
        // The folders of a hidden entry, which is not written, do not count.
        {"4,096 folders", With(Chains(4, 1024, 2), Entry(".hidden/x/y/Kit 008.qvxk")), CZip::Done},
        {"4,097 folders", With(Chains(4, 1024, 2), Entry("z/Kit 008.qvxk")), CZip::Failed},
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        WriteBytes(temp / "bank.zip", BuildRawZip(c.entries));
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        ASSERT_EQ(UnzipInto(zip, temp / "target", BankRules), c.result) << c.what;
        if (c.result == CZip::Done)
        {
            EXPECT_EQ(CountBelow(temp.FsPath() / "target", fs::file_type::directory), 4096u)
                << c.what;
            continue;
        }
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << c.what;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "target")) << c.what;
        EXPECT_TRUE(progress.calls.empty()) << c.what;
    }
}

TEST(CZipUnpack, HiddenEntriesAreNeitherCountedNorWrittenWhenAsked)
{
    std::vector<RawEntry> entries = {Entry("Kit 000.qvxk"), Entry("sub/Kit 001.qvxk"),
                                     Entry("./Kit 002.qvxk")};
    // More hidden entries than the bank takes files, some larger than a file may be.
    for (int i = 0; i < 60; ++i)
    {
        entries.push_back(Entry(".hidden" + std::to_string(i)));
    }
    entries.push_back(Entry(".git/objects/x", std::vector<unsigned char>(5000)));
    entries.push_back(Entry("sub/.DS_Store", std::vector<unsigned char>(5000)));
    entries.push_back(Entry("..a"));
    TempFolder temp;
    WriteBytes(temp / "bank.zip", BuildRawZip(entries));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    ASSERT_EQ(UnzipInto(zip, temp / "target", BankRules), CZip::Done);
    EXPECT_EQ(zip.GetFileCount(), 3u);
    EXPECT_EQ(CountBelow(temp.FsPath() / "target"), 3u);
    EXPECT_TRUE(fs::exists(temp.FsPath() / "target/sub/Kit 001.qvxk"));
    EXPECT_TRUE(fs::exists(temp.FsPath() / "target/Kit 002.qvxk"));
}

// The files written are told by the paths they were written at and their
// sizes, hidden entries left out, and only for the last unpacking: one that
// fails at its first file wrote none.
TEST(CZipUnpack, TellsTheFilesItWrote)
{
    TempFolder temp;
    WriteBytes(temp / "bank.zip",
               BuildRawZip({Entry("Kit 000.qvxk"), Entry("./sub//Kit 001.qvxk", {1, 2, 3, 4, 5}),
                            Entry(".hidden")}));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    const auto written = [&]
    {
        std::vector<std::pair<std::string, int64_t>> files;
        for (const CZip::WrittenFile& file : zip.GetWrittenFiles())
        {
            files.emplace_back(file.path.ToStdString(), file.size);
        }
        return files;
    };
    const std::vector<std::pair<std::string, int64_t>> both = {{"Kit 000.qvxk", 3},
                                                               {"sub/Kit 001.qvxk", 5}};
    ASSERT_EQ(UnzipInto(zip, temp / "first", BankRules), CZip::Done);
    EXPECT_EQ(written(), both);
    ASSERT_EQ(UnzipInto(zip, temp / "second", BankRules), CZip::Done);
    EXPECT_EQ(written(), both);
    ASSERT_EQ(UnzipInto(zip, temp / "second", BankRules), CZip::Failed);
    EXPECT_TRUE(written().empty());
    // Cancelled in the first file, which is not whole.
    ProgressLog cancelling(1);
    CZip cancelled(temp / "bank.zip", &cancelling);
    ASSERT_EQ(UnzipInto(cancelled, temp / "third", BankRules), CZip::Cancelled);
    EXPECT_TRUE(cancelled.GetWrittenFiles().empty());
}

TEST(CZipUnpack, SystemFailuresSayWhy)
{
    TempFolder temp;
    WriteBytes(temp / "bank.zip", BuildRawZip({Entry("a", std::vector<unsigned char>(100)),
                                               Entry("b", std::vector<unsigned char>(100000))}));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    {
        const FileSizeLimit limit(50000);
        EXPECT_EQ(UnzipInto(zip, temp / "full"), CZip::Failed);
    }
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotWrite);
    EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(EFBIG));

    // A missing archive is no system failure: it is told as a damaged one.
    CZip missing(temp / "missing.zip", &progress);
    EXPECT_EQ(UnzipInto(missing, temp / "out"), CZip::Failed);
    EXPECT_EQ(missing.GetProblem(), CZip::Problem::Corrupt);
    EXPECT_EQ(missing.GetReason(), "");
}

TEST(CZipUnpack, ArchiveThatMayNotBeReadSaysWhy)
{
    RunUnprivileged(
        [](const wxString& folder)
        {
            const wxString archive = folder + "/bank.zip";
            WriteBytes(archive, BuildRawZip({Entry("a")}));
            ASSERT_EQ(::chmod(archive.fn_str(), 0), 0);
            ProgressLog progress;
            CZip zip(archive, &progress);
            EXPECT_EQ(UnzipInto(zip, folder + "/out"), CZip::Failed);
            EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotRead);
            EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(EACCES));
            EXPECT_TRUE(IsEmptyFolder(std::string(folder.fn_str()) + "/out"));
        });
}

TEST(CZipUnpack, OnlyARegularFileIsRead)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    WriteBytes(temp / "bank.zip", BuildRawZip({Entry("a")}));
    fs::create_symlink("bank.zip", root / "link.zip");
    ASSERT_EQ(::mkfifo((root / "fifo.zip").c_str(), 0600), 0);
    fs::create_directory(root / "folder.zip");
    // Should an open wait for a writer, this one comes after a while, so
    // that the test fails instead of hanging.
    const FifoWriter writer(temp / "fifo.zip");
    for (const char* name : {"fifo.zip", "folder.zip", "/dev/null"})
    {
        const wxString path = name[0] == '/' ? wxString(name) : temp / name;
        ProgressLog progress;
        CZip zip(path, &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "out"), CZip::Failed) << name;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotRead) << name;
        EXPECT_EQ(zip.GetReason(), "not a regular file") << name;
        EXPECT_FALSE(writer.Opened()) << name << ": the open waited for a writer";
    }
    // A link is followed to the archive.
    ProgressLog progress;
    EXPECT_EQ(UnzipInto(CZip(temp / "link.zip", &progress), temp / "out"), CZip::Done);
}

TEST(CZipUnpack, NamesThatNoFileCanHaveAreRefusedBeforeAnythingIsWritten)
{
    wxLogNull quiet;
    TempFolder temp;
    const wxString target = temp / "work/target";
    // What the target folder and the separator after it leave of PATH_MAX.
    const size_t room = PATH_MAX - 1 - target.utf8_str().length() - 1;
    ASSERT_GT(room, 1000u);
    std::string fits(room, 'p');
    for (size_t slash = 200; slash + 1 < room; slash += 201)
    {
        fits[slash] = '/';
    }
    // "a/a/.../a": 32,767 folders above a file, in the most a name can hold.
    std::string deep(0xFFFF, 'a');
    for (size_t slash = 1; slash < deep.length(); slash += 2)
    {
        deep[slash] = '/';
    }
    const std::string part(NAME_MAX + 1, 'p');
    const struct
    {
        const char* what;
        RawEntry entry;
    } cases[] = {
        {"a/a/.../a of 65,535 bytes", Entry(deep)},
        {"one byte past the room", Entry(fits + "p")},
        {"a part longer than NAME_MAX", Entry("sub/" + part)},
        // Every entry counts, also those that are never written.
        {"a folder", Entry(part + "/", {})},
        {"a hidden entry", Entry(".hidden/" + part)},
    };
    // The name rule comes before all others: the archive is damaged, not
    // one of more files than the caller takes.
    const CZip::UnzipRules oneFile{1, 332, true};
    for (const auto& c : cases)
    {
        WriteBytes(temp / "bank.zip", BuildRawZip({Entry("Kit 000.qvxk"), c.entry}));
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, target, oneFile), CZip::Failed) << c.what;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << c.what;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "work/target")) << c.what;
    }
    // A name that takes all the room is written.
    WriteBytes(temp / "bank.zip", BuildRawZip({Entry(fits)}));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    EXPECT_EQ(UnzipInto(zip, target, BankRules), CZip::Done);
    EXPECT_TRUE(fs::is_regular_file(temp.FsPath() / "work/target" / fits));
}

TEST(CZipUnpack, AZip64ArchiveUnpacksWhole)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 50; ++i)
    {
        entries.push_back(Entry(wxString::Format("Bank/Kit %03d.qvxk", i).ToStdString(),
                                std::vector<unsigned char>(200, static_cast<unsigned char>(i))));
        // Its local header's offset, and its stored size, only in the zip64
        // extra field.
        entries.back().markOffset = i % 7 == 3 || i % 5 == 2;
        entries.back().markStoredSize = i % 5 == 2;
    }
    entries.insert(entries.begin(), Entry("Bank/", {}));
    TempFolder temp;
    WriteBytes(temp / "bank.zip", BuildRawZip(entries, {true, ""}));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    ASSERT_EQ(UnzipInto(zip, temp / "target", BankRules), CZip::Done);
    EXPECT_EQ(zip.GetFileCount(), 50u);
    EXPECT_EQ(CountBelow(temp.FsPath() / "target"), 50u);
    EXPECT_EQ(ReadBytes(temp / "target/Bank/Kit 049.qvxk"), std::vector<unsigned char>(200, 49));
}

namespace
{

// An archive whose end record points at a directory that names "good", and
// whose zip64 locator points at a second one that names "/abs" for the same
// entry: before the end record, or inside its comment, where the toolkit's
// reader looks for it.
std::vector<unsigned char> TwoDirectories(bool locatorInComment)
{
    std::vector<unsigned char> bytes = BuildRawZip({Entry("good")});
    bytes.resize(bytes.size() - 22);
    const size_t first = bytes.size() - (46 + 4);
    std::vector<unsigned char> second(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                      bytes.end());
    const std::string name = "/abs";
    std::copy(name.begin(), name.end(), second.begin() + 46);
    const size_t secondAt = bytes.size();
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<unsigned char> zip64 = Zip64EndRecord(1, second.size(), secondAt);
    const std::vector<unsigned char> locator = Zip64Locator(bytes.size());
    bytes.insert(bytes.end(), zip64.begin(), zip64.end());
    std::vector<unsigned char> comment;
    if (locatorInComment)
    {
        // 42 bytes before the comment's end: at its start.
        comment = locator;
        comment.resize(42, 'c');
    }
    else
    {
        bytes.insert(bytes.end(), locator.begin(), locator.end());
    }
    const std::vector<unsigned char> end =
        EndRecord(1, static_cast<uint32_t>(second.size()), static_cast<uint32_t>(first),
                  static_cast<uint32_t>(comment.size()));
    bytes.insert(bytes.end(), end.begin(), end.end());
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    return bytes;
}

} // namespace

TEST(CZipUnpack, TheDirectoryThatIsCheckedIsTheOneUnpacked)
{
    wxLogNull quiet;
    for (const bool locatorInComment : {false, true})
    {
        TempFolder temp;
        WriteBytes(temp / "bank.zip", TwoDirectories(locatorInComment));
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "target"), CZip::Failed) << locatorInComment;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << locatorInComment;
        EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "target")) << locatorInComment;
    }
}
