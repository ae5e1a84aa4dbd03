#include "tamlo/fs/CFolderWalk.h"

#include "tamlo/fs/CFileDescriptor.h"

#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>

using Tamlo::FS::CFileDescriptor;
using Tamlo::FS::CFolderWalk;
using TestSupport::TempFolder;
using TestSupport::ToWx;
namespace fs = std::filesystem;

namespace
{
// Records what the walk meets, and lets a case act at a file.
class CRecordingWalk : public CFolderWalk
{
public:
    std::vector<std::string> files;
    std::vector<std::string> foldersDone;
    std::function<void(const std::string& path)> atFile;

private:
    bool Takes(const char*) const override { return true; }
    int OnFile(int, const std::string& folderPath, const char* name) override
    {
        files.push_back(folderPath + name);
        if (atFile)
            atFile(files.back());
        return 0;
    }
    int OnFolderDone(int, const char* name) override
    {
        foldersDone.push_back(name);
        return 0;
    }
};
} // namespace

// Back up through "..", the walk meets the folder above the one it left. A
// folder moved out of the tree meanwhile has another above it: the walk ends
// there, before it acts on what lies outside.
TEST(CFolderWalk, FolderMovedOutOfTheTreeEndsTheWalk)
{
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    const fs::path outside = temp.FsPath() / "outside";
    fs::create_directories(root / "a/b");
    fs::create_directory(outside);
    std::ofstream(root / "a/b/file") << "x";

    CRecordingWalk undisturbed;
    EXPECT_EQ(0, undisturbed.Walk(ToWx(root)));
    EXPECT_EQ(std::vector<std::string>{"a/b/file"}, undisturbed.files);
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), undisturbed.foldersDone);

    CRecordingWalk moved;
    moved.atFile = [&](const std::string&) { fs::rename(root / "a", outside / "a"); };
    EXPECT_EQ(ENOENT, moved.Walk(ToWx(root)));
    EXPECT_EQ(std::vector<std::string>{"b"}, moved.foldersDone);
}

// A link is never walked into: not at the path given, also when the path
// ends in a separator, which makes the system follow it, nor where a folder
// of the tree has been swapped for one after its parent was read.
TEST(CFolderWalk, LinksAreNotFollowedWhereverTheyStand)
{
    TempFolder temp;
    const fs::path outside = temp.FsPath() / "outside";
    fs::create_directories(outside / "deeper");
    std::ofstream(outside / "deeper/precious") << "x";
    fs::create_directory_symlink(outside, temp.FsPath() / "link");
    for (const char* path : {"link", "link/", "link//"})
    {
        CRecordingWalk walk;
        EXPECT_EQ(ENOTDIR, walk.Walk(ToWx(temp.FsPath()) + "/" + path)) << path;
        EXPECT_TRUE(walk.files.empty()) << path;
    }

    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "b");
    std::ofstream(root / "a-file") << "x";
    std::ofstream(root / "b/file") << "x";
    CRecordingWalk swapped;
    // Files come before the subfolders of their folder: "b" was read as a
    // folder, and is a link when the walk gets to it.
    swapped.atFile = [&](const std::string&)
    {
        fs::rename(root / "b", temp.FsPath() / "b-moved");
        fs::create_directory_symlink(outside, root / "b");
    };
    EXPECT_EQ(ENOTDIR, swapped.Walk(ToWx(root)));
    EXPECT_EQ(std::vector<std::string>{"a-file"}, swapped.files);
    EXPECT_TRUE(swapped.foldersDone.empty());
}

// A folder mounted inside the tree belongs to another file system: the walk
// ends before it goes in.
TEST(CFolderWalk, FolderOnAnotherFileSystemIsNotEntered)
{
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "a/mounted");
    std::ofstream(root / "a/file") << "x";
    std::ofstream(root / "a/mounted/file") << "x";
    const TestSupport::ScopedOverride<&CFolderWalk::OverrideMountPoint> mounted("mounted");
    CRecordingWalk walk;
    EXPECT_EQ(EXDEV, walk.Walk(ToWx(root)));
    EXPECT_EQ(std::vector<std::string>{"a/file"}, walk.files);
    EXPECT_TRUE(walk.foldersDone.empty());
}

// A walk from a descriptor reads through one of its own: the caller's can be
// walked again, and it names the folder it was opened on, wherever that has
// gone since.
TEST(CFolderWalk, WalksFromADescriptorAsOftenAsAsked)
{
    TempFolder temp;
    const fs::path root = temp.FsPath() / "tree";
    fs::create_directories(root / "sub");
    std::ofstream(root / "sub/file") << "x";
    const CFileDescriptor held(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::rename(root, temp.FsPath() / "moved");
    fs::create_directory(root);
    for (int time = 0; time < 2; ++time)
    {
        CRecordingWalk walk;
        EXPECT_EQ(0, walk.Walk(held.Get()));
        EXPECT_EQ(std::vector<std::string>{"sub/file"}, walk.files) << time;
        EXPECT_EQ(std::vector<std::string>{"sub"}, walk.foldersDone) << time;
    }
}

// Back up through "..", a folder that may no longer be read ends the walk
// with the reason, before the rest of the tree is taken for walked.
TEST(CFolderWalk, FolderAboveThatCannotBeOpenedAgainEndsTheWalk)
{
    TestSupport::RunUnprivileged(
        [](const wxString& folder)
        {
            const fs::path root = fs::path(folder.utf8_string()) / "tree";
            fs::create_directories(root / "a/b");
            std::ofstream(root / "a/b/file") << "x";
            CRecordingWalk walk;
            walk.atFile = [&](const std::string&)
            { fs::permissions(root / "a", fs::perms::owner_exec); };
            EXPECT_EQ(EACCES, walk.Walk(ToWx(root)));
            EXPECT_TRUE(walk.foldersDone.empty());
            fs::permissions(root / "a", fs::perms::owner_all);
        });
}
