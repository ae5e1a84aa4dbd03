/*
 * Tests packing files below a base folder into an archive and unpacking it again through CZip,
 * with ZipBelow and UnzipInto driving each run and a ProgressLog recording every progress call.
 * The packed result is checked from outside, by Python's zipfile through a script and by the
 * toolkit's own zip reader, so that entry names, methods, DOS times and the one-byte time mark can
 * be compared as text. Other cases cover chunk boundaries, cancelling, failures that must leave
 * the old archive byte for byte with no file beside it, packing onto links, and the CanCreate
 * probe with its reasons.
 */
#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CReplacementFile.h"

#include "ProgressLog.h"
#include "file_size_limit.h"
#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CReplacementFile;
using Tamlo::Zip::CZip;
using namespace TamloTest;
using namespace TestSupport;
namespace fs = std::filesystem;

namespace
{

// Makes a file of `size` bytes and gives it `time` as both its access and modification time,
// creating its folders first; an ASSERT failure here only leaves this helper, not the calling
// test.
void MakeFile(const fs::path& path, size_t size, const wxDateTime& time)
{
    fs::create_directories(path.parent_path());
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
    {
        // The bytes depend on the size as well as the position, so files of different sizes
        // differ: for size 100, byte 0 is 100 and byte 1 is 107, each truncated to one byte.
        bytes[i] = static_cast<unsigned char>(i * 7 + size);
    }
    WriteBytes(ToWx(path), bytes);
    ASSERT_TRUE(wxFileName(ToWx(path)).SetTimes(&time, &time, nullptr));
}

// The archive as Python's zipfile reads it; see check_archive.py.
std::vector<std::string> ListWithPython(const wxString& archive)
{
    // The script path comes from the TAMLO_CHECK_ARCHIVE macro; the script prints one line per
    // entry, which the tests compare as whole strings.
    const std::string command =
        std::string("python3 '") + TAMLO_CHECK_ARCHIVE + "' '" + archive.utf8_string() + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    // A line longer than the buffer arrives in pieces and would be pushed as several entries, so
    // the listing lines must stay shorter than 1023 characters.
    char line[1024];
    while (fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
        {
            text.pop_back();
        }
        lines.push_back(text);
    }
    // pclose gives the script's exit status, so a script that cannot read the archive fails the
    // test even if it printed lines.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}

// DOS times keep only even seconds, so EvenSecond survives a DOS time exactly, while OddSecond is
// stored as the second before and needs the mark in the extra field.
const wxDateTime EvenSecond(12, wxDateTime::Apr, 2025, 13, 14, 16);
const wxDateTime OddSecond(12, wxDateTime::Apr, 2025, 13, 14, 17);

} // namespace

TEST(CZip, PacksStoredEntriesThatAnotherReaderAccepts)
{
    TempFolder temp;
    const fs::path bank = temp.FsPath() / "bank";
    MakeFile(bank / "Kit 000.qvxk", 100, EvenSecond);
    MakeFile(bank / "Kit 001.qvxk", 0, OddSecond);
    MakeFile(bank / "sub/Kit 002.qvxk", 70000, EvenSecond);
    wxArrayString files;
    for (const char* name : {"Kit 000.qvxk", "Kit 001.qvxk", "sub/Kit 002.qvxk"})
    {
        files.Add(ToWx(bank / name));
    }
    ProgressLog progress;
    // In the expected listing, the last two fields before the size are the extra byte in hex: 30
    // is '0' for an even second, and 31 is '1' for the odd second that the DOS time rounds down to
    // 16.
    EXPECT_EQ(ZipBelow(CZip(temp / "bank.qvxk.zip", &progress), files, ToWx(bank)), CZip::Done);

    // Stored (method 0), relative '/' names, DOS times, the one-byte extra field.
    const std::vector<std::string> expected = {
        "Kit 000.qvxk|0|2025-04-12 13:14:16|30|100",
        "Kit 001.qvxk|0|2025-04-12 13:14:16|31|0",
        "sub/Kit 002.qvxk|0|2025-04-12 13:14:16|30|70000",
    };
    EXPECT_EQ(ListWithPython(temp / "bank.qvxk.zip"), expected);
    EXPECT_EQ(FolderNames(temp.FsPath()), (std::vector<std::string>{"bank", "bank.qvxk.zip"}));
    // The empty Kit 001 causes no call, so three files give three calls, and the last one reports
    // all bytes as 100 percent.
    EXPECT_EQ(progress.calls.size(), 3u); // 100 bytes, then 65536 + 4464 bytes
    EXPECT_DOUBLE_EQ(progress.calls.back(), 100.0);
}

TEST(CZip, RoundTripKeepsBytesNamesAndTimes)
{
    TempFolder temp;
    const fs::path bank = temp.FsPath() / "bank";
    MakeFile(bank / "even", 300, EvenSecond);
    MakeFile(bank / "odd", 1, OddSecond);
    MakeFile(bank / "empty", 0, OddSecond);
    MakeFile(bank / "sub/deeper/file", 65536, EvenSecond);
    wxArrayString files;
    for (const char* name : {"even", "odd", "empty", "sub/deeper/file"})
    {
        files.Add(ToWx(bank / name));
    }
    ProgressLog pack;
    // The base folder is given here with a trailing '/', and the unpacked names must still come
    // out relative, as "even" and not "/even".
    ASSERT_EQ(ZipBelow(CZip(temp / "bank.zip", &pack), files, ToWx(bank) + "/"), CZip::Done);
    ProgressLog unpack;
    ASSERT_EQ(UnzipInto(CZip(temp / "bank.zip", &unpack), temp / "out"), CZip::Done);

    for (const char* name : {"even", "odd", "empty", "sub/deeper/file"})
    {
        EXPECT_EQ(ReadBytes(ToWx(temp.FsPath() / "out" / name)), ReadBytes(ToWx(bank / name)))
            << name;
        EXPECT_EQ(wxFileName(ToWx(temp.FsPath() / "out" / name)).GetModificationTime(),
                  wxFileName(ToWx(bank / name)).GetModificationTime())
            << name;
    }
    // 65536 bytes are one chunk when packing and 65535 + 1 when unpacking;
    // empty files cause no call. Each call counts the bytes of all files.
    EXPECT_EQ(pack.calls, (std::vector<double>{300.0 / 65837 * 100, 301.0 / 65837 * 100, 100}));
    EXPECT_EQ(unpack.calls.size(), 4u);
}

TEST(CZip, ChunkSizes)
{
    struct Case
    {
        size_t size;
        size_t packCalls;
        size_t unpackCalls;
    };
    // Packing reads in chunks of 65536 bytes and unpacking in chunks of 65535, so 65536 bytes take
    // one pack call but two unpack calls (65535 + 1), and 65537 bytes take two of each.
    for (const Case& c : {Case{65535, 1, 1}, Case{65536, 1, 2}, Case{65537, 2, 2}})
    {
        TempFolder temp;
        MakeFile(temp.FsPath() / "in/file", c.size, EvenSecond);
        ProgressLog pack;
        ASSERT_EQ(
            ZipBelow(CZip(temp / "a.zip", &pack), wxArrayString(1, temp / "in/file"), temp / "in"),
            CZip::Done);
        ProgressLog unpack;
        ASSERT_EQ(UnzipInto(CZip(temp / "a.zip", &unpack), temp / "out"), CZip::Done);
        EXPECT_EQ(pack.calls.size(), c.packCalls) << c.size;
        EXPECT_EQ(unpack.calls.size(), c.unpackCalls) << c.size;
        EXPECT_DOUBLE_EQ(unpack.calls.back(), 100.0);
    }
}

TEST(CZip, EmptyListGivesAnEmptyArchiveThatDoesNotUnpack)
{
    TempFolder temp;
    ProgressLog progress;
    CZip zip(temp / "empty.zip", &progress);
    EXPECT_EQ(ZipBelow(zip, wxArrayString(), temp.Path()), CZip::Done);
    EXPECT_TRUE(ListWithPython(temp / "empty.zip").empty());
    // The same CZip object that just wrote the empty archive is used to unpack it; an archive with
    // no entries counts as a failure.
    EXPECT_EQ(UnzipInto(zip, temp / "out"), CZip::Failed);
    EXPECT_TRUE(progress.calls.empty());
    // The failed unpack leaves the output folder with nothing in it, and no progress call was made
    // by either step.
    EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "out"));
}

TEST(CZip, CancelAtTheLastChunkKeepsTheOldArchive)
{
    TempFolder temp;
    MakeFile(temp.FsPath() / "in/a", 10, EvenSecond);
    MakeFile(temp.FsPath() / "in/b", 70000, EvenSecond);
    wxArrayString files;
    files.Add(temp / "in/a");
    files.Add(temp / "in/b");
    ProgressLog full;
    ASSERT_EQ(ZipBelow(CZip(temp / "bank.zip", &full), files, temp / "in"), CZip::Done);
    const std::vector<unsigned char> before = ReadBytes(temp / "bank.zip");

    // The calls while packing are 10 bytes, then 65536 and 4464 of b, so cancelling at the third
    // call stops at b's last chunk.
    ProgressLog cancelPack(3);
    EXPECT_EQ(ZipBelow(CZip(temp / "bank.zip", &cancelPack), files, temp / "in"), CZip::Cancelled);
    // The cancelled pack left the earlier archive untouched and no temporary file beside it.
    EXPECT_EQ(ReadBytes(temp / "bank.zip"), before);
    EXPECT_EQ(FolderNames(temp.FsPath()), (std::vector<std::string>{"bank.zip", "in"}));

    ProgressLog cancelUnpack(3);
    EXPECT_EQ(UnzipInto(CZip(temp / "bank.zip", &cancelUnpack), temp / "out"), CZip::Cancelled);
    // Unpacking runs a then b in 65535 + 4465, so the cancel comes after a was written in full,
    // and a stays.
    EXPECT_EQ(ReadBytes(temp / "out/a").size(), 10u);
}

TEST(CZip, PackingReplacesAnExistingArchive)
{
    TempFolder temp;
    WriteBytes(temp / "bank.zip", {1, 2, 3});
    MakeFile(temp.FsPath() / "in/a", 10, EvenSecond);
    ProgressLog progress;
    EXPECT_EQ(
        ZipBelow(CZip(temp / "bank.zip", &progress), wxArrayString(1, temp / "in/a"), temp / "in"),
        CZip::Done);
    EXPECT_EQ(ListWithPython(temp / "bank.zip").size(), 1u);
}

TEST(CZip, FailedPackLeavesTheOldArchiveAndNoTemporaryFile)
{
    wxLogNull quiet;
    TempFolder temp;
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    MakeFile(temp.FsPath() / "in/a", 10, EvenSecond);
    MakeFile(temp.FsPath() / "in/big", 200000, EvenSecond);

    struct Case
    {
        const char* what;
        wxArrayString files;
        rlim_t sizeLimit;
        int syncError; // of the new archive's sync; 0: the system's
        CZip::Problem problem;
        int error;
    };
    wxArrayString missing;
    missing.Add(temp / "in/a");
    missing.Add(temp / "in/missing");
    const wxArrayString small(1, temp / "in/a");
    // A limit of 100000 bytes stops the 200000-byte file while it is written; a limit of 20 is
    // below even the 10-byte file's entry with its headers, so the failure comes as the archive is
    // finished.
    const std::vector<Case> cases = {
        {"listed file missing", missing, RLIM_INFINITY, 0, CZip::Problem::CannotRead, ENOENT},
        {"disk full", wxArrayString(1, temp / "in/big"), 100000, 0, CZip::Problem::CannotWrite,
         EFBIG},
        {"disk full at close", small, 20, 0, CZip::Problem::CannotWrite, EFBIG},
        {"archive not synced", small, RLIM_INFINITY, EIO, CZip::Problem::CannotWrite, EIO},
    };
    for (const Case& c : cases)
    {
        WriteBytes(temp / "bank.zip", old);
        ProgressLog progress;
        int32_t result = 0;
        CZip zip(temp / "bank.zip", &progress);
        {
            const FileSizeLimit limit(c.sizeLimit);
            const ScopedOverride<&CReplacementFile::OverrideSyncFailures> sync({c.syncError, 0});
            result = ZipBelow(zip, c.files, temp / "in");
        }
        EXPECT_EQ(result, CZip::Failed) << c.what;
        EXPECT_EQ(zip.GetProblem(), c.problem) << c.what;
        EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(c.error)) << c.what;
        // Every failure must leave the old three bytes and only bank.zip and in in the folder,
        // with no partly written archive left behind.
        EXPECT_EQ(ReadBytes(temp / "bank.zip"), old) << c.what;
        EXPECT_EQ(FolderNames(temp.FsPath()), (std::vector<std::string>{"bank.zip", "in"}))
            << c.what;
    }
}

TEST(CZip, ArchiveInAMissingFolderFails)
{
    wxLogNull quiet;
    TempFolder temp;
    MakeFile(temp.FsPath() / "in/a", 10, EvenSecond);
    ProgressLog progress;
    EXPECT_EQ(ZipBelow(CZip(temp / "missing/bank.zip", &progress), wxArrayString(1, temp / "in/a"),
                       temp / "in"),
              CZip::Failed);
    EXPECT_EQ(UnzipInto(CZip(temp / "missing/bank.zip", &progress), temp / "out"), CZip::Failed);
}

TEST(CZip, EntryMarksTimesThatTheDosTimeCannotHold)
{
    struct Case
    {
        wxDateTime time;
        char mark;
    };
    const wxDateTime halfSecondLater = EvenSecond + wxTimeSpan::Milliseconds(500);
    for (const Case& c : {Case{EvenSecond, '0'}, Case{OddSecond, '1'}, Case{halfSecondLater, '1'}})
    {
        // MakeEntry always adds a one-byte extra field: '0' when the time fits a DOS time, and '1'
        // for an odd second or any fraction of one.
        const std::unique_ptr<wxZipEntry> entry = CZip::MakeEntry("name", c.time);
        ASSERT_EQ(entry->GetExtraLen(), 1u);
        EXPECT_EQ(entry->GetExtra()[0], c.mark) << c.time.FormatISOCombined();
        // The entry keeps the full time, half second included, even though its DOS form cannot
        // hold it.
        EXPECT_EQ(entry->GetDateTime(), c.time);
    }
}

TEST(CZip, EntryWithInvalidTimeGetsTheCurrentTime)
{
    const wxDateTime before = wxDateTime::Now();
    // An invalid time is replaced by the current time, which must lie between the times read
    // before and after the call.
    const std::unique_ptr<wxZipEntry> entry = CZip::MakeEntry("name", wxDateTime());
    ASSERT_TRUE(entry->GetDateTime().IsValid());
    EXPECT_GE(entry->GetDateTime(), before);
    EXPECT_LE(entry->GetDateTime(), wxDateTime::Now());
    // Its DOS form can be taken without a toolkit assert.
    EXPECT_NE(entry->GetDateTime().GetAsDOS(), 0u);
}

namespace
{

std::vector<std::string> EntryNames(const wxString& archive)
{
    std::vector<std::string> names;
    wxFFileInputStream in(archive);
    wxZipInputStream zip(in);
    // GetNextEntry hands over ownership of each entry and gives null after the last one, which
    // ends the loop.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        names.push_back(entry->GetInternalName().utf8_string());
    }
    return names;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info;
    // lstat does not follow links, so a regular-file mode proves that the path itself is a file
    // and not a link to one.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

} // namespace

TEST(CZip, PackingOntoALinkKeepsTheLinkAndTheModeOfTheFileItReplaces)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    MakeFile(root / "in/a", 10, EvenSecond);
    const wxArrayString files(1, temp / "in/a");
    fs::create_directories(root / "real");
    fs::create_directories(root / "links");
    // The umask can only be read by setting it, so it is set to 0 and at once restored; with a
    // mask of 022 a new file gets 0644.
    const mode_t newFileMode = []
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    struct Case
    {
        const char* what;
        const char* archive; // what the user names
        const char* target;  // where the bank must land
        int oldMode;         // of the file there before; -1 when none
        const char* linkTo;  // the link at the archive's name; null for none
        const char* chainTo; // a second link the first one points to; null for none
    };
    // As long a name as the file system takes: the new archive's own name
    // must not grow from it.
    const std::string longName = "real/" + std::string(255, 'k');
    // In the chain, the archive name is a link to "hop" in links, and hop points on to
    // ../real/chain, so two links are followed before the file is reached.
    const Case cases[] = {
        {"plain file 0640", "real/plain", "real/plain", 0640, nullptr, nullptr},
        {"link 0444", "links/one", "real/one", 0444, "../real/one", nullptr},
        {"chain of links", "links/chain", "real/chain", 0600, "hop", "../real/chain"},
        {"dangling link", "links/dangling", "real/dangling", -1, "../real/dangling", nullptr},
        {"new file", "real/new", "real/new", -1, nullptr, nullptr},
        {"new file of a 255-byte name", longName.c_str(), longName.c_str(), -1, nullptr, nullptr},
        {"file of a 255-byte name replaced", longName.c_str(), longName.c_str(), 0640, nullptr,
         nullptr},
    };
    for (const Case& c : cases)
    {
        const fs::path target = root / c.target;
        if (c.oldMode >= 0)
        {
            WriteBytes(ToWx(target), {'o', 'l', 'd'});
            fs::permissions(target, static_cast<fs::perms>(c.oldMode));
        }
        // hop is made before the first link, so that link never dangles while the case is set up.
        if (c.chainTo != nullptr)
        {
            fs::create_symlink(c.chainTo, root / "links" / c.linkTo);
        }
        if (c.linkTo != nullptr)
        {
            fs::create_symlink(c.linkTo, root / c.archive);
        }
        ProgressLog progress;
        CZip zip(temp / c.archive, &progress);
        EXPECT_TRUE(zip.CanCreate()) << c.what << ": " << zip.GetReason();
        ASSERT_EQ(ZipBelow(zip, files, temp / "in"), CZip::Done)
            << c.what << ": " << zip.GetReason();
        EXPECT_EQ(EntryNames(ToWx(target)), std::vector<std::string>{"a"}) << c.what;
        EXPECT_TRUE(S_ISREG(ModeOf(target))) << c.what;
        // A file that existed keeps its old permission bits, such as 0444 even though it cannot be
        // written; a new file gets the umask default.
        EXPECT_EQ(ModeOf(target) & 07777, c.oldMode >= 0 ? mode_t(c.oldMode) : newFileMode)
            << c.what;
        // The link at the archive's name is kept, and the new archive replaces the file the link
        // points to.
        if (c.linkTo != nullptr)
        {
            EXPECT_TRUE(fs::is_symlink(root / c.archive)) << c.what;
        }
    }
    // Nothing is left beside the archives.
    EXPECT_EQ(
        FolderNames(root / "real"),
        (std::vector<std::string>{"chain", "dangling", longName.substr(5), "new", "one", "plain"}));
    // Only the case files and links remain in both folders, so no temporary file of any case was
    // left behind.
    EXPECT_EQ(FolderNames(root / "links"),
              (std::vector<std::string>{"chain", "dangling", "hop", "one"}));
}

TEST(CZip, ArchiveThatCannotBeCreatedSaysWhyAndLeavesTheOldOne)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    MakeFile(root / "in/a", 10, EvenSecond);
    fs::create_directories(root / "folder-at-name");
    // A link into a missing folder fails as the missing folder itself does (ENOENT), and two links
    // that point at each other fail with ELOOP.
    fs::create_symlink("missing/bank", root / "link-into-missing");
    fs::create_symlink("loop-b", root / "loop-a");
    fs::create_symlink("loop-a", root / "loop-b");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    const struct
    {
        const char* archive;
        int error;
    } cases[] = {
        {"missing/bank", ENOENT},
        {"link-into-missing", ENOENT},
        {"loop-a", ELOOP},
        {"folder-at-name", EISDIR},
        {"fifo", CReplacementFile::NotRegularFile},
    };
    for (const auto& c : cases)
    {
        ProgressLog progress;
        CZip zip(temp / c.archive, &progress);
        EXPECT_FALSE(zip.CanCreate()) << c.archive;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotWrite) << c.archive;
        EXPECT_EQ(zip.GetReason(), CReplacementFile::Reason(c.error)) << c.archive;
        // Packing after the failed probe fails too and keeps the same reason.
        EXPECT_EQ(ZipBelow(zip, wxArrayString(1, temp / "in/a"), temp / "in"), CZip::Failed);
        EXPECT_EQ(zip.GetReason(), CReplacementFile::Reason(c.error)) << c.archive;
    }
    // The FIFO was neither opened for writing nor replaced.
    EXPECT_TRUE(fs::is_fifo(root / "fifo"));
    // Where it can, the probe leaves nothing behind and the archive untouched.
    WriteBytes(temp / "bank.zip", {'o', 'l', 'd'});
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    EXPECT_TRUE(zip.CanCreate());
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::None);
    // The probe of a name that can be created leaves the old bytes and adds no file to the folder.
    EXPECT_EQ(ReadBytes(temp / "bank.zip"), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(FolderNames(root),
              (std::vector<std::string>{"bank.zip", "fifo", "folder-at-name", "in",
                                        "link-into-missing", "loop-a", "loop-b"}));
    // The folder's clean-up asks whether each entry is a folder: not of a loop.
    fs::remove(root / "loop-a");
}

TEST(CZip, FolderThatTakesNoNewFileIsFoundBeforePacking)
{
    RunUnprivileged(
        [](const wxString& folder)
        {
            // Mode 0500 lets the owner list and enter the folder but not create files in it, so
            // the probe must fail with EACCES without packing anything.
            ASSERT_EQ(::mkdir((folder + "/locked").fn_str(), 0500), 0);
            ProgressLog progress;
            CZip zip(folder + "/locked/bank.zip", &progress);
            EXPECT_FALSE(zip.CanCreate());
            EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(EACCES));
        });
}
