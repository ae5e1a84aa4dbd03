#include "tamlo/fs/CReplacementFile.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Writes "new" through a replacement of the target; what Commit gave, or -1
// when the replacement was dropped uncommitted.
int Replace(const fs::path& target, bool commit)
{
    CReplacementFile replacement(target.string());
    int error = 0;
    CFileDescriptor file = replacement.Create(error);
    EXPECT_TRUE(file.IsOpen()) << error;
    EXPECT_EQ(::write(file.Get(), "new", 3), 3);
    EXPECT_EQ(file.Close(), 0);
    return commit ? replacement.Commit() : -1;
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
    const mode_t umaskBefore = ::umask(027);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path target = temp.FsPath() / "bank.qvx_kitbank";
        if (c.oldMode != 0)
        {
            std::ofstream(target) << "old";
            fs::permissions(target, fs::perms(c.oldMode));
        }
        EXPECT_EQ(Replace(target, c.commit), c.commit ? 0 : -1);
        EXPECT_EQ(Read(target), c.expected);
        EXPECT_EQ(ModeOf(target), c.expectedMode);
        // Nothing is left beside the target.
        const auto entries = std::distance(fs::directory_iterator(temp.FsPath()), {});
        EXPECT_EQ(entries, c.oldMode != 0 || c.commit ? 1 : 0);
    }
    ::umask(umaskBefore);
}

TEST(CReplacementFile, CommitOntoAFolderFailsAndLeavesNothingBehind)
{
    TempFolder temp;
    const fs::path target = temp.FsPath() / "settings";
    fs::create_directory(target);
    EXPECT_EQ(Replace(target, true), EISDIR);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.FsPath()), {}), 1);
}
