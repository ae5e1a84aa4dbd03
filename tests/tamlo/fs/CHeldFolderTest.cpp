#include "tamlo/fs/CHeldFolder.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CFileDescriptor;
using Tamlo::FS::CHeldFolder;
using TestSupport::TempFolder;
namespace fs = std::filesystem;

namespace
{
// Whether two descriptors are open on one file.
bool SameFile(int one, int other)
{
    struct stat first;
    struct stat second;
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
} // namespace

// The folder held is the folder: moved and with a link put at its path, it
// is still there and opened again as itself; removed, it is gone.
TEST(CHeldFolder, IsTheFolderHeldWhereverItIsUntilItIsRemoved)
{
    TempFolder temp;
    const fs::path path = temp.FsPath() / "held";
    fs::create_directory(path);
    fs::create_directory(temp.FsPath() / "elsewhere");
    const CFileDescriptor open(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const CHeldFolder held(open.Get(), TestSupport::ToWx(path));
    EXPECT_EQ(open.Get(), held.GetDescriptor());
    EXPECT_EQ(TestSupport::ToWx(path), held.GetPath());
    EXPECT_TRUE(held.Exists());

    fs::rename(path, temp.FsPath() / "moved");
    fs::create_directory_symlink("elsewhere", path);
    EXPECT_TRUE(held.Exists());
    int error = -1;
    const CFileDescriptor again = held.Open(error);
    EXPECT_EQ(0, error);
    EXPECT_TRUE(SameFile(again.Get(), open.Get()));

    fs::remove(temp.FsPath() / "moved");
    EXPECT_FALSE(held.Exists());
    EXPECT_FALSE(CHeldFolder(-1, TestSupport::ToWx(path)).Exists());
    EXPECT_FALSE(CHeldFolder(-1, TestSupport::ToWx(path)).Open(error).IsOpen());
    EXPECT_EQ(EBADF, error);
}
