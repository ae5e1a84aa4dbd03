/*
 * Tests the path functions of FileSystem: whether a folder or file exists, dropping trailing
 * separators, making a folder with its missing parents, and guarded recursive removal. It also
 * covers RemoveFolder through a held descriptor, listing files, reading and setting file times,
 * following chains of links with FinalTarget, and CFolderLock's states. Each test works in a
 * TempFolder of its own. ScopedOverride injects a mount point into CFolderWalk or a lock error
 * into CFolderLock for one scope. Several tests check that a link is removed or listed as itself
 * while what it leads to stays.
 */
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CFolderLock.h"
#include "tamlo/fs/CFolderWalk.h"

#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Tamlo::FS;
using TestSupport::ScopedOverride;
using TestSupport::TempFolder;
using TestSupport::ToWx;
namespace fs = std::filesystem;

namespace
{

void Touch(const fs::path& path, const std::string& content = "x")
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line reads it.
    std::ofstream(path) << content;
}

// A folder beside the tree under test, with a file that must stay.
fs::path MakeOutside(const TempFolder& temp)
{
    const fs::path outside = temp.FsPath() / "outside";
    fs::create_directory(outside);
    Touch(outside / "precious");
    return outside;
}

} // namespace

TEST(DirExists, EmptyPathIsNoFolder)
{
    // An empty string never names a folder.
    EXPECT_FALSE(DirExists(""));
}

TEST(DirExists, FolderWithAndWithoutSeparatorFileNot)
{
    TempFolder temp;
    Touch(temp.FsPath() / "file");
    EXPECT_TRUE(DirExists(temp.Path()));
    EXPECT_TRUE(DirExists(temp.Path() + "/"));
    // A trailing separator still names a folder. A file is no folder, and FileExists says true
    // only for the file.
    EXPECT_FALSE(DirExists(temp / "file"));
    EXPECT_FALSE(DirExists(temp / "missing"));
    EXPECT_TRUE(FileExists(temp / "file"));
    EXPECT_FALSE(FileExists(temp / "missing"));
}

// Separators at the end go; the root stays itself.
TEST(WithoutSeparators, LeavesTheRootAlone)
{
    // Every trailing separator goes, so "/tmp/a//" gives "/tmp/a", but "//" shrinks only to "/",
    // never to an empty path.
    EXPECT_EQ(WithoutSeparators("/tmp/a//"), "/tmp/a");
    EXPECT_EQ(WithoutSeparators("a"), "a");
    EXPECT_EQ(WithoutSeparators("//"), "/");
    EXPECT_EQ(WithoutSeparators("/"), "/");
}

TEST(MakeDirRecursive, ExistingFolderIsLeftAlone)
{
    TempFolder temp;
    Touch(temp.FsPath() / "keep");
    // An existing folder counts as made, and what it holds stays.
    EXPECT_TRUE(MakeDirRecursive(temp.Path()));
    EXPECT_TRUE(fs::exists(temp.FsPath() / "keep"));
}

TEST(MakeDirRecursive, MakesFolderAndMissingParentsBelowFirstLevel)
{
    TempFolder temp;
    EXPECT_TRUE(MakeDirRecursive(temp / "one"));
    EXPECT_TRUE(fs::is_directory(temp.FsPath() / "one"));
    EXPECT_TRUE(MakeDirRecursive(temp / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(temp.FsPath() / "a/b/c"));
    // A trailing separator does not stop the last folder from being made.
    EXPECT_TRUE(MakeDirRecursive(temp / "d/e/"));
    EXPECT_TRUE(fs::is_directory(temp.FsPath() / "d/e"));
    // The path is the user's: a link on its way leads where it leads.
    fs::create_directory_symlink("a", temp.FsPath() / "linked");
    // The link at "linked" is followed, so x and y are made under "a".
    EXPECT_TRUE(MakeDirRecursive(temp / "linked/x/y"));
    EXPECT_TRUE(fs::is_directory(temp.FsPath() / "a/x/y"));
    // Relative to the working folder, its first level given.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.FsPath());
    // A relative path is made from the working folder. The previous working folder is restored
    // before checking, so later tests do not run inside the temporary folder.
    EXPECT_TRUE(MakeDirRecursive("one/f/g"));
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_directory(temp.FsPath() / "one/f/g"));
}

TEST(MakeDirRecursive, MissingFirstLevelFolderIsNeverMade)
{
    wxLogNull quiet;
    // The process id keeps the name unused, e.g. pid 4242 gives "/tamlo-missing-4242". A folder
    // right under the root is never made, so the whole call fails and nothing appears.
    const std::string first = "/tamlo-missing-" + std::to_string(getpid());
    ASSERT_FALSE(fs::exists(first));
    EXPECT_FALSE(MakeDirRecursive(wxString::FromUTF8(first + "/b/c")));
    EXPECT_FALSE(fs::exists(first));
}

TEST(RemoveDirRecursive, RefusesPathsOfThreeCharactersOrFewer)
{
    TempFolder temp;
    const fs::path previous = fs::current_path();
    fs::current_path(temp.FsPath());
    // The temporary folder is the working folder here, so these short relative names lead to real
    // folders, each holding a file.
    for (const char* name : {"a", "ab", "abc"})
    {
        fs::create_directory(name);
        Touch(fs::path(name) / "f");
    }
    // No spelling of the root here: a regression must not be able to empty the machine.
    for (const char* path : {"", "C:\\", "a", "ab", "abc", "ab/", "/ab"})
    {
        // Any path of three characters or fewer is refused, even one that names a real folder;
        // "ab/" and "/ab" are three characters too.
        EXPECT_FALSE(RemoveDirRecursive(path)) << path;
    }
    for (const char* name : {"a", "ab", "abc"})
    {
        // Each refused path removed nothing.
        EXPECT_TRUE(fs::exists(fs::path(name) / "f")) << name;
    }
    fs::current_path(previous);
}

TEST(RemoveDirRecursive, MissingFolderCountsAsRemoved)
{
    TempFolder temp;
    // A folder that is not there counts as removed.
    EXPECT_TRUE(RemoveDirRecursive(temp / "missing"));
}

TEST(RemoveDirRecursive, RemovesHiddenFilesAndNestedFolders)
{
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "sub/.hidden-dir/deeper");
    Touch(root / ".hidden");
    Touch(root / "plain");
    Touch(root / "sub/file");
    Touch(root / "sub/.hidden-dir/deeper/file");
    // A separator at the end of the path does not stop the removal.
    EXPECT_TRUE(RemoveDirRecursive(ToWx(root) + "/"));
    EXPECT_FALSE(fs::exists(root));
}

TEST(RemoveDirRecursive, LinksAreRemovedTheirTargetsStay)
{
    TempFolder temp;
    const fs::path outside = MakeOutside(temp);
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directory(root);
    fs::create_directory_symlink(outside, root / "dir-link");
    fs::create_symlink(outside / "precious", root / "file-link");
    fs::create_symlink(temp.FsPath() / "nowhere", root / "dangling");

    EXPECT_TRUE(RemoveDirRecursive(ToWx(root)));
    // symlink_status checks the entry itself, so a link left behind would still be seen even if
    // its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_TRUE(fs::exists(outside / "precious"));

    // A link given in place of the folder goes, but not what it points to;
    // a separator at the end of its path, which makes the system follow it,
    // changes nothing.
    for (const char* end : {"", "/", "//"})
    {
        // The link is made again each round because the round before removed it.
        fs::create_directory_symlink(outside, temp.FsPath() / "top-link");
        EXPECT_TRUE(RemoveDirRecursive(temp / "top-link" + end)) << end;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp.FsPath() / "top-link"))) << end;
        EXPECT_TRUE(fs::exists(outside / "precious")) << end;
    }
}

// A folder held open is emptied through its descriptor, wherever it has
// gone; its name is removed only while it still stands for that folder. A
// folder mounted inside is left alone.
TEST(RemoveFolder, RemovesOnlyTheFolderItHolds)
{
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    const fs::path moved = temp.FsPath() / "moved";
    fs::create_directories(root / "sub");
    Touch(root / "sub/file");
    const CFileDescriptor held(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::rename(root, moved);
    // The descriptor follows the folder to "moved" and empties it there. The name at root no
    // longer stands for it, so ENOENT is returned and the name is left alone.
    EXPECT_EQ(ENOENT, RemoveFolder(held.Get(), ToWx(root)));
    Touch(moved / "again");
    fs::create_directory(root);
    Touch(root / "other");
    // A new folder now stands at the old name: it is kept with its file, while the held one is
    // emptied again.
    EXPECT_EQ(ENOENT, RemoveFolder(held.Get(), ToWx(root)));
    EXPECT_TRUE(fs::is_empty(moved));
    EXPECT_TRUE(fs::exists(root / "other"));

    // Gone with the folder above it: emptied where it went.
    fs::remove_all(root);
    fs::create_directory(temp.FsPath() / "above");
    fs::rename(moved, temp.FsPath() / "above/tree");
    Touch(temp.FsPath() / "above/tree/again");
    fs::rename(temp.FsPath() / "above", temp.FsPath() / "above-moved");
    // When the folder above has moved too, the held folder is still emptied through its
    // descriptor, and the old path gives ENOENT.
    EXPECT_EQ(ENOENT, RemoveFolder(held.Get(), ToWx(temp.FsPath() / "above/tree")));
    EXPECT_TRUE(fs::is_empty(temp.FsPath() / "above-moved/tree"));

    fs::rename(temp.FsPath() / "above-moved/tree", root);
    // Back at its name, with a separator at the end, the folder is emptied and its name removed,
    // giving 0.
    EXPECT_EQ(0, RemoveFolder(held.Get(), ToWx(root) + "/"));
    EXPECT_FALSE(fs::exists(root));
    // Removed by another process, the folder above too: gone, as asked.
    fs::create_directories(root / "sub");
    const CFileDescriptor removed(open((root / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::remove_all(root);
    // Nothing stands at the path and the held folder is gone, so there is nothing left to remove,
    // and 0 is returned.
    EXPECT_EQ(0, RemoveFolder(removed.Get(), ToWx(root / "sub")));

    fs::create_directories(root / "mounted");
    Touch(root / "mounted/file");
    // For this scope CFolderWalk treats an entry named "mounted" as a mount point.
    const ScopedOverride<&CFolderWalk::OverrideMountPoint> mounted("mounted");
    // The mounted folder is not entered, so the tree cannot be removed whole and the result is
    // false.
    EXPECT_FALSE(RemoveDirRecursive(ToWx(root)));
    EXPECT_TRUE(fs::exists(root / "mounted/file"));
}

TEST(RemoveDirRecursive, StopsAtAnEntryThatCannotBeRemoved)
{
    wxLogNull quiet;
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "locked");
    Touch(root / "locked/stuck");
    // The test is skipped where no file can be kept from removal.
    const TestSupport::UndeletableFile stuck(ToWx(root / "locked/stuck"));
    if (!stuck.Active())
    {
        GTEST_SKIP() << "no file can be made undeletable here";
    }
    // The removal fails and stops there: the stuck file stays.
    EXPECT_FALSE(RemoveDirRecursive(ToWx(root)));
    EXPECT_TRUE(fs::exists(root / "locked/stuck"));
}

// Links are entries of their own: what they point to is neither listed nor
// entered. Hidden entries are left out, hidden folders with all they hold.
TEST(ListFiles, LeavesOutHiddenEntriesAndFollowsNoLink)
{
    TempFolder temp;
    const fs::path outside = MakeOutside(temp);
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "sub/deeper");
    fs::create_directories(root / ".hidden-dir");
    Touch(root / "plain");
    Touch(root / ".hidden");
    Touch(root / "sub/deeper/file");
    Touch(root / ".hidden-dir/file");
    fs::create_directory_symlink(outside, root / "sub/dir-link");
    wxArrayString files;
    // Results are full paths with no doubled separator, although the root was given with one at
    // its end. The link is listed as a file and is not entered.
    EXPECT_EQ(0, ListFiles(ToWx(root) + "/", files));
    // The listing order is not fixed, so it is sorted before comparing.
    files.Sort();
    EXPECT_EQ((std::vector<wxString>{ToWx(root / "plain"), ToWx(root / "sub/deeper/file"),
                                     ToWx(root / "sub/dir-link")}),
              std::vector<wxString>(files.begin(), files.end()));
}

// A folder that cannot be read is no empty folder; a hidden one is not
// entered at all.
TEST(ListFiles, FolderThatCannotBeOpenedFailsWithItsReason)
{
    // This runs as an unprivileged user because root could open the closed folders.
    TestSupport::RunUnprivileged(
        [](const wxString& folder)
        {
            const fs::path root = fs::path(folder.utf8_string()) / "tree";
            fs::create_directories(root / ".private");
            Touch(root / "plain");
            // The hidden folder cannot be opened, but it is never entered, so the listing still
            // succeeds with 0.
            fs::permissions(root / ".private", fs::perms::none);
            wxArrayString files;
            EXPECT_EQ(0, ListFiles(ToWx(root), files));
            EXPECT_EQ(std::vector<wxString>{ToWx(root / "plain")},
                      std::vector<wxString>(files.begin(), files.end()));
            fs::create_directories(root / "locked");
            fs::permissions(root / "locked", fs::perms::owner_write | fs::perms::owner_exec);
            // A folder that may be entered and written but not read fails the whole listing with
            // EACCES; it is not taken as empty.
            EXPECT_EQ(EACCES, ListFiles(ToWx(root), files));
        });
}

TEST(FileTimes, SetThenReadBack)
{
    TempFolder temp;
    Touch(temp.FsPath() / "file");
    // A time in whole seconds, so it reads back equal after a round trip through the file system.
    const wxDateTime time(12, wxDateTime::Apr, 2025, 13, 14, 15);
    EXPECT_TRUE(SetFileTimes(temp / "file", &time, &time, &time));
    wxDateTime access;
    wxDateTime modification;
    // A null pointer skips the time it stands for.
    EXPECT_TRUE(GetFileTimes(temp / "file", &access, &modification, nullptr));
    EXPECT_EQ(modification, time);
    EXPECT_EQ(access, time);
    EXPECT_EQ(GetModificationTime(temp / "file"), time);

    // The same through a descriptor of the file.
    const wxDateTime later(13, wxDateTime::Apr, 2025, 13, 14, 15);
    const CFileDescriptor file(open((temp.FsPath() / "file").c_str(), O_RDONLY));
    // A null access time leaves the access time as it was, as the check below shows.
    EXPECT_TRUE(SetFileTimesOf(file.Get(), nullptr, &later));
    EXPECT_EQ(ModificationTimeOf(file.Get()), later);
    struct stat info;
    ASSERT_EQ(0, fstat(file.Get(), &info));
    // Times set through a descriptor have no fraction of a second, like times set by path.
    EXPECT_EQ(0, info.st_mtim.tv_nsec) << "whole seconds, as times by path";
    EXPECT_TRUE(GetFileTimes(temp / "file", &access, &modification, nullptr));
    EXPECT_EQ(access, time);
    EXPECT_EQ(modification, later);
}

TEST(FileTimes, MissingFileHasInvalidTime)
{
    wxLogNull quiet;
    TempFolder temp;
    // A missing file gives an invalid time and false from both the getter and the setter.
    EXPECT_FALSE(GetModificationTime(temp / "missing").IsValid());
    wxDateTime modification;
    EXPECT_FALSE(GetFileTimes(temp / "missing", nullptr, &modification, nullptr));
    const wxDateTime now = wxDateTime::Now();
    EXPECT_FALSE(SetFileTimes(temp / "missing", &now, &now, &now));
    // Descriptor -1 gives an invalid time and a failed set, not an exception.
    EXPECT_FALSE(ModificationTimeOf(-1).IsValid());
    EXPECT_FALSE(SetFileTimesOf(-1, &now, &now));
}

TEST(FinalTarget, FollowsTheWholeChainOfLinks)
{
    TempFolder temp;
    // The root is made canonical so the expected paths match the resolved ones from FinalTarget,
    // even if the temporary folder lies behind a link.
    const fs::path root = fs::canonical(temp.FsPath());
    fs::create_directories(root / "real");
    Touch(root / "real/bank");
    fs::create_symlink(root / "real/bank", root / "absolute");
    fs::create_symlink("real/bank", root / "relative");
    fs::create_symlink("absolute", root / "chain");
    fs::create_symlink("real/new", root / "dangling");
    fs::create_symlink("dangling", root / "dangling-chain");
    fs::create_directory_symlink(root / "real", root / "folder-link");
    const struct
    {
        const char* path;
        const char* target;
    } cases[] = {
        {"real/bank", "real/bank"},
        {"absolute", "real/bank"},
        {"relative", "real/bank"},
        {"chain", "real/bank"},
        {"folder-link/bank", "real/bank"},
        {"folder-link/new", "real/new"},
        {"dangling", "real/new"},
        {"dangling-chain", "real/new"},
        {"new", "new"},
    };
    // A chain of links is followed to its end. A dangling link gives the path it leads to, e.g.
    // "dangling-chain" goes through "dangling" to "real/new", and a missing name in an existing
    // folder gives itself.
    for (const auto& c : cases)
    {
        int error = 0;
        // Only the returned path is checked here; error is set but not examined.
        EXPECT_EQ(FinalTarget(ToWx(root / c.path), error), ToWx(root / c.target)) << c.path;
    }
}

TEST(FinalTarget, NoPlaceWhenTheTargetsFolderIsMissingOrLinksLoop)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    fs::create_symlink("missing/bank", root / "into-missing");
    fs::create_symlink("loop-b", root / "loop-a");
    fs::create_symlink("loop-a", root / "loop-b");
    const struct
    {
        const char* path;
        int error;
    } cases[] = {{"missing/bank", ENOENT}, {"into-missing", ENOENT}, {"loop-a", ELOOP}};
    for (const auto& c : cases)
    {
        int error = 0;
        // An empty result means there is no place to write; the error says why.
        EXPECT_EQ(FinalTarget(ToWx(root / c.path), error), "") << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // The folder's clean-up asks whether each entry is a folder: not of a loop.
    fs::remove(root / "loop-a");
}

TEST(CFolderLock, OneHolderAtATimeAlsoInOneProcess)
{
    TempFolder temp;
    fs::create_directory(temp.FsPath() / "folder");
    Touch(temp.FsPath() / "file");
    fs::create_directory_symlink(temp.FsPath() / "folder", temp.FsPath() / "link");
    {
        const CFolderLock first(temp / "folder");
        EXPECT_TRUE(first.IsLocked());
        EXPECT_FALSE(first.IsRemoved());
        // A second lock on the same folder in the same process sees Held, so one process cannot
        // hold it twice.
        EXPECT_EQ(CFolderLock::State::Held, CFolderLock(temp / "folder").GetState());
        fs::remove(temp.FsPath() / "folder");
        // IsRemoved becomes true once the folder is removed while it is held.
        EXPECT_TRUE(first.IsRemoved());
    }
    fs::create_directory(temp.FsPath() / "folder");
    // The first lock ended with its scope, so the new folder at the name can be locked.
    EXPECT_TRUE(CFolderLock(temp / "folder").IsLocked());
    // Nobody holds the folder now, so a link followed to it would lock it.
    for (const char* name : {"link", "file", "missing"})
    {
        // A link is not followed, and a file or a missing name is no folder, so each gives
        // NoFolder and no lock.
        const CFolderLock lock(temp / name);
        EXPECT_FALSE(lock.IsLocked()) << name;
        EXPECT_EQ(CFolderLock::State::NoFolder, lock.GetState()) << name;
    }
}

// Only EWOULDBLOCK says that another holds the lock; any other failure says
// that the folder's file system takes no folder locks (NFS gives EBADF: a
// folder cannot be opened for writing).
TEST(CFolderLock, FailuresOtherThanHeldMeanNoLocksThere)
{
    TempFolder temp;
    fs::create_directory(temp.FsPath() / "folder");
    const struct
    {
        int error;
        CFolderLock::State state;
    } cases[] = {{EWOULDBLOCK, CFolderLock::State::Held},
                 {EBADF, CFolderLock::State::Unsupported},
                 {ENOLCK, CFolderLock::State::Unsupported},
                 {EOPNOTSUPP, CFolderLock::State::Unsupported}};
    for (const auto& c : cases)
    {
        // For this scope every lock attempt fails with the case's error: EWOULDBLOCK gives Held,
        // and the others give Unsupported.
        const ScopedOverride<&CFolderLock::OverrideLockError> failing(c.error);
        const CFolderLock lock(temp / "folder");
        EXPECT_FALSE(lock.IsLocked()) << c.error;
        EXPECT_EQ(c.state, lock.GetState()) << c.error;
        // GetError keeps the system's error as it came.
        EXPECT_EQ(c.error, lock.GetError());
    }
    // Once the override has ended, the real lock is taken again.
    EXPECT_TRUE(CFolderLock(temp / "folder").IsLocked());
}
