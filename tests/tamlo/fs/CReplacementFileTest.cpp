/*
 * Tests CReplacementFile, which writes new content into a hidden file beside the target and, on
 * Commit, puts it in the target's place with the replaced file's mode. The Replace helper runs
 * Create, WriteAll and Commit in that order, and can change the folder while the new file is still
 * open. Without a commit the target stays as it was and nothing is left beside it. A folder or a
 * FIFO at the target is refused, whether it stood there before Create or appeared during the
 * write. Sync failures of the file and of its folder show in Committed's error and inPlace.
 */
#include "tamlo/fs/CReplacementFile.h"

#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CFileDescriptor;
using Tamlo::FS::CReplacementFile;
using TestSupport::TempFolder;
namespace fs = std::filesystem;

namespace
{
std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info;
    // A failed stat gives 0, so a missing target matches the expected mode 0 of the cases with no
    // file. The mask keeps the permission and set-id bits and drops the type bits.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

size_t CountEntries(const fs::path& folder)
{
    // The entry count includes hidden names, so a temporary file left beside the target would
    // raise it.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Writes "new" through a replacement of the target; what Commit gave, or
// {-1, false} when the replacement was dropped uncommitted. whileWritten
// runs while the new file is open.
CReplacementFile::Committed Replace(const fs::path& target, bool commit,
                                    const std::function<void()>& whileWritten = {})
{
    // The replacement lives only in this call; once it returns, the tests expect no hidden file to
    // remain unless it took the target's place.
    CReplacementFile replacement(target.string());
    int error = 0;
    CFileDescriptor file = replacement.Create(error);
    EXPECT_TRUE(file.IsOpen()) << error;
    size_t done = 0;
    EXPECT_EQ(file.WriteAll("new", 3, done), 0);
    // The new file has a short hidden name of its own in the target's folder.
    const std::regex hidden(R"(\.pellor-[a-zA-Z0-9]{6})");
    size_t named = 0;
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
    {
        named += std::regex_match(entry.path().filename().string(), hidden) ? 1 : 0;
    }
    // Exactly one such name stands while the new file is written, so each replacement makes one
    // temporary file of its own.
    EXPECT_EQ(named, 1u);
    if (whileWritten)
    {
        whileWritten();
    }
    // A dropped replacement reports {-1, false}, which no Commit result uses, so tests can tell
    // the two apart.
    return commit ? replacement.Commit(std::move(file)) : CReplacementFile::Committed{-1, false};
}
} // namespace

TEST(CReplacementFile, TakesThePlaceOnlyWhenCommittedKeepingTheReplacedFilesMode)
{
    struct Case
    {
        const char* what;
        mode_t oldMode; // 0: no file there yet
        bool commit;
        const char* expected; // the target's content afterwards; "" for none
        mode_t expectedMode;
    };
    // New files get 0666 less the umask, here 027.
    const Case cases[] = {
        {"a new file", 0, true, "new", 0640},
        {"a file replaced", 0604, true, "new", 0604},
        {"a read-only file replaced", 0444, true, "new", 0444},
        {"a replacement dropped", 0604, false, "old", 0604},
        {"a new file dropped", 0, false, "", 0},
    };
    // With umask 027 a new file gets 0666 & ~027 = 0640, the mode the first case expects. The old
    // umask is restored after the loop.
    const mode_t umaskBefore = ::umask(027);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path target = temp.FsPath() / "bank.qvx_kitbank";
        if (c.oldMode != 0)
        {
            std::ofstream(target) << "old";
            // The mode is set after "old" is written, so the 0444 case needs no write access to
            // the file itself.
            fs::permissions(target, fs::perms(c.oldMode));
        }
        // A commit that goes through reports error 0; the helper's -1 marks the cases that were
        // dropped.
        EXPECT_EQ(Replace(target, c.commit).error, c.commit ? 0 : -1);
        EXPECT_EQ(Read(target), c.expected);
        EXPECT_EQ(ModeOf(target), c.expectedMode);
        // Nothing is left beside the target.
        EXPECT_EQ(CountEntries(temp.FsPath()), c.oldMode != 0 || c.commit ? 1u : 0u);
    }
    ::umask(umaskBefore);
}

TEST(CReplacementFile, ReplacesNothingButARegularFileAndLeavesNothingBehind)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make; // what stands at the target
        bool beforeCreate;                         // else made while the file is written
        int error;
    };
    const auto folder = [](const fs::path& path) { fs::create_directory(path); };
    const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    // A folder at the target gives the system's EISDIR. A FIFO gives CReplacementFile's own
    // NotRegularFile code, both before Create and at Commit.
    const Case cases[] = {
        {"a folder", folder, true, EISDIR},
        {"a FIFO", fifo, true, CReplacementFile::NotRegularFile},
        {"a folder made while the file is written", folder, false, EISDIR},
        {"a FIFO made while the file is written", fifo, false, CReplacementFile::NotRegularFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path target = temp.FsPath() / "settings";
        if (c.beforeCreate)
        {
            c.make(target);
            CReplacementFile replacement(target.string());
            int error = 0;
            EXPECT_FALSE(replacement.Create(error).IsOpen());
            EXPECT_EQ(error, c.error);
        }
        else
        {
            // Here the folder or FIFO appears only while the new file is open, so Commit must find
            // it and report inPlace false.
            const CReplacementFile::Committed committed =
                Replace(target, true, [&] { c.make(target); });
            EXPECT_EQ(committed.error, c.error);
            EXPECT_FALSE(committed.inPlace);
        }
        // Whatever stood at the target is still there and is the only entry, so the refused
        // replacement removed its hidden file.
        EXPECT_EQ(fs::status(target).type(),
                  c.error == EISDIR ? fs::file_type::directory : fs::file_type::fifo);
        EXPECT_EQ(CountEntries(temp.FsPath()), 1u);
    }
}

// A folder that its user may write but not read cannot be synced by that
// user (root could): the rename stands all the same.
TEST(CReplacementFile, IsOnDiskBeforeItTakesThePlace)
{
    struct Case
    {
        const char* what;
        CReplacementFile::SyncFailures failures;
        mode_t folderMode; // from the time the new file is written
        CReplacementFile::Committed expected;
    };
    // A failed file sync stops the rename and the old content stays. A failed folder sync comes
    // after the rename, so the error is reported with inPlace true. EINVAL from the folder sync
    // counts as no error. A folder of mode 0300 cannot be read to be synced, yet the commit
    // reports 0 and inPlace true.
    const Case cases[] = {
        {"the file's sync fails", {EIO, 0}, 0700, {EIO, false}},
        {"the folder's sync fails", {0, EIO}, 0700, {EIO, true}},
        {"the folder cannot be synced here", {0, EINVAL}, 0700, {0, true}},
        {"a folder that may be written, not read", {0, 0}, 0300, {0, true}},
    };
    // This runs as an unprivileged user because root could open the 0300 folder anyway.
    TestSupport::RunUnprivileged(
        [&](const wxString& user)
        {
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                const fs::path folder = fs::path(user.utf8_string()) / c.what;
                fs::create_directory(folder);
                const fs::path target = folder / "bank.qvx_kitbank";
                std::ofstream(target) << "old";
                CReplacementFile::Committed committed{};
                {
                    // The override lives in its own block, so the sync failures end before the
                    // folder's mode is restored and the results are read.
                    TestSupport::ScopedOverride<&CReplacementFile::OverrideSyncFailures> failing(
                        c.failures);
                    committed = Replace(target, true,
                                        [&] { fs::permissions(folder, fs::perms(c.folderMode)); });
                }
                // The folder is given owner_all again so that Read and CountEntries can see into
                // it, even after the 0300 case.
                fs::permissions(folder, fs::perms::owner_all);
                EXPECT_EQ(committed.error, c.expected.error);
                EXPECT_EQ(committed.inPlace, c.expected.inPlace);
                // The target holds "new" exactly when Committed says the file took its place.
                EXPECT_EQ(Read(target), c.expected.inPlace ? "new" : "old");
                EXPECT_EQ(CountEntries(folder), 1u);
            }
        });
}
