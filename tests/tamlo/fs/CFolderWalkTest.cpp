#include "tamlo/fs/CFolderWalk.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
