/*
 * Checks the descriptor-based file helpers against real files, symbolic links, folders, a FIFO and
 * /dev/null, all built in a temporary folder. Each test calls a helper and checks both the
 * returned CFileDescriptor and the error out parameter. That parameter is expected to be 0 when a
 * path is refused only for being the wrong kind of file, and an errno value such as ENOENT, ELOOP
 * or EEXIST otherwise. The *At helpers take a folder descriptor opened with O_DIRECTORY.
 * Afterwards, link targets are checked for unchanged bytes and dangling targets for still being
 * absent.
 */
#include "tamlo/fs/OpenFile.h"

#include "fifo_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CFileDescriptor;
using Tamlo::FS::CreateNewAt;
using Tamlo::FS::CreateNoFollow;
using Tamlo::FS::EnterFolderAt;
using Tamlo::FS::Links;
using Tamlo::FS::Missing;
using Tamlo::FS::OpenRegularFile;
using Tamlo::FS::OpenRegularFileAt;
using TestSupport::FifoWriter;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
namespace fs = std::filesystem;

namespace
{

// Turns text into bytes, the form in which the tests compare ReadBytes results.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Whether the descriptor is open on the folder at the path itself.
bool IsFolderAt(const CFileDescriptor& folder, const fs::path& path)
{
    struct stat held;
    struct stat named;
    // lstat looks at the path itself without following a link, so a path that is a link never
    // matches. Equal device and inode numbers mean the descriptor holds that very folder. For
    // "link" with Links::Follow, the descriptor must therefore match root/real.
    return folder.IsOpen() && ::fstat(folder.Get(), &held) == 0 &&
           ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

TEST(OpenRegularFile, OnlyARegularFileOpensAndNothingWaitsForAWriter)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    std::ofstream(root / "file") << "bytes";
    fs::create_symlink("file", root / "link");
    fs::create_directory(root / "folder");
    // Opening a FIFO for reading can block until a writer appears; the writer.Opened() check below
    // shows that no call waited for one.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    const FifoWriter writer(temp / "fifo");

    // A link to a regular file opens as its target: Size 5 is the length of "bytes".
    for (const char* name : {"file", "link"})
    {
        int error = -1;
        const CFileDescriptor file = OpenRegularFile(temp / name, error);
        EXPECT_TRUE(file.IsOpen()) << name;
        EXPECT_EQ(error, 0) << name;
        EXPECT_EQ(file.Size(), 5) << name;
    }
    for (const wxString& path : {temp / "folder", temp / "fifo", wxString("/dev/null")})
    {
        // error starts at -1, so a 0 afterwards shows the helper wrote it. A folder, a FIFO or a
        // device is refused as the wrong kind, with no system error.
        int error = -1;
        EXPECT_FALSE(OpenRegularFile(path, error).IsOpen()) << path;
        EXPECT_EQ(error, 0) << path << ": not a regular file";
    }
    EXPECT_FALSE(writer.Opened()) << "the open waited for a writer";

    // Here error starts at 0, so ENOENT shows that a real failure was reported.
    int error = 0;
    EXPECT_FALSE(OpenRegularFile(temp / "missing", error).IsOpen());
    EXPECT_EQ(error, ENOENT);
}

TEST(CreateNoFollow, WritesOnThePathItselfAndNeverThroughALink)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    std::ofstream(root / "old") << "old bytes";
    std::ofstream(root / "target") << "target's bytes";
    fs::create_symlink("target", root / "link");
    fs::create_symlink("nowhere", root / "dangling");

    // "old" held 9 bytes. Reading back exactly "new" shows that an existing file is truncated and
    // a missing one is made.
    for (const char* name : {"new", "old"})
    {
        int error = -1;
        CFileDescriptor file = CreateNoFollow(temp / name, error);
        ASSERT_TRUE(file.IsOpen()) << name;
        EXPECT_EQ(error, 0) << name;
        size_t done = 0;
        EXPECT_EQ(file.WriteAll("new", 3, done), 0);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(ReadBytes(temp / name), Bytes("new"))
            << name << " is written from its start, and only";
    }
    for (const char* name : {"link", "dangling"})
    {
        // ELOOP is what open with O_NOFOLLOW reports when the last component is a link, dangling
        // or not.
        int error = 0;
        EXPECT_FALSE(CreateNoFollow(temp / name, error).IsOpen()) << name;
        EXPECT_EQ(error, ELOOP) << name;
    }
    EXPECT_EQ(ReadBytes(temp / "target"), Bytes("target's bytes"));
    EXPECT_FALSE(fs::exists(root / "nowhere"));

    int error = 0;
    EXPECT_FALSE(CreateNoFollow(temp / "missing/file", error).IsOpen());
    EXPECT_EQ(error, ENOENT);
}

// Relative to a folder held open: only a regular file that stands at the
// name itself opens for reading, and a new file is made only where nothing
// stands, a link neither followed nor replaced.
TEST(OpenFileAt, ReadsOnlyARegularFileAndMakesOnlyANewOne)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    std::ofstream(root / "file") << "bytes";
    fs::create_symlink("file", root / "link");
    fs::create_symlink("nowhere", root / "dangling");
    fs::create_directory(root / "folder");
    // The held folder for the *At calls; it stays open while they run.
    const CFileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY));

    int error = -1;
    EXPECT_EQ(OpenRegularFileAt(folder.Get(), "file", error).Size(), 5);
    EXPECT_EQ(error, 0);
    const struct
    {
        const char* name;
        int error;
    } refused[] = {{"link", ELOOP}, {"folder", 0}, {"missing", ENOENT}};
    // error is reused without reset, so each expected value must come from its own call. For
    // example, "folder" expects 0 after "link" left ELOOP.
    for (const auto& c : refused)
    {
        EXPECT_FALSE(OpenRegularFileAt(folder.Get(), c.name, error).IsOpen()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }

    CFileDescriptor made = CreateNewAt(folder.Get(), "new", error);
    ASSERT_TRUE(made.IsOpen());
    EXPECT_EQ(error, 0);
    size_t done = 0;
    EXPECT_EQ(made.WriteAll("new", 3, done), 0);
    // Seeking back and reading the 3 bytes shows that CreateNewAt opens the file for reading as
    // well as writing.
    EXPECT_EQ(made.Seek(0, SEEK_SET), 0);
    char back[3] = {};
    EXPECT_EQ(::read(made.Get(), back, 3), 3) << "made for reading too";
    // Every existing name gets EEXIST. This includes the dangling link, whose target would
    // otherwise be made, and "new", made just above.
    for (const char* name : {"file", "link", "dangling", "folder", "new"})
    {
        EXPECT_FALSE(CreateNewAt(folder.Get(), name, error).IsOpen()) << name;
        EXPECT_EQ(error, EEXIST) << name;
    }
    EXPECT_EQ(ReadBytes(temp / "file"), Bytes("bytes"));
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}

// A folder of a path the user chose may be reached through a link; below a
// held folder no link is followed. Either way only a folder is entered, a
// missing one is made only when asked, and a folder made is entered as
// itself, never through a link that stood at its name.
TEST(EnterFolderAt, FollowsALinkOnlyWhenAskedAndMakesOnlyWhatIsMissing)
{
    TempFolder temp;
    const fs::path root = temp.FsPath();
    fs::create_directory(root / "real");
    fs::create_directory_symlink("real", root / "link");
    fs::create_symlink("nowhere", root / "dangling");
    std::ofstream(root / "file") << "bytes";
    const CFileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
    const struct
    {
        const char* name;
        Links links;
        Missing missing;
        // The folder entered, or none, and the error.
        const char* entered;
        int error;
    } cases[] = {
        {"real", Links::NotFollowed, Missing::Fail, "real", 0},
        {"link", Links::Follow, Missing::Fail, "real", 0},
        // A link is no folder where links are not followed.
        {"link", Links::NotFollowed, Missing::Fail, nullptr, ENOTDIR},
        {"link", Links::NotFollowed, Missing::Make, nullptr, ENOTDIR},
        {"dangling", Links::Follow, Missing::Fail, nullptr, ENOENT},
        {"dangling", Links::Follow, Missing::Make, nullptr, ENOTDIR},
        {"file", Links::Follow, Missing::Make, nullptr, ENOTDIR},
        {"missing", Links::Follow, Missing::Fail, nullptr, ENOENT},
        {"missing/below", Links::Follow, Missing::Make, nullptr, ENOENT},
        {"made", Links::NotFollowed, Missing::Make, "made", 0},
        {"made by link", Links::Follow, Missing::Make, "made by link", 0},
    };
    // A case with entered set must land on that folder by device and inode; any other case must
    // leave the descriptor closed. For example, "dangling" with Missing::Make expects ENOTDIR and
    // leaves root/nowhere absent.
    for (const auto& c : cases)
    {
        int error = -1;
        const CFileDescriptor entered =
            EnterFolderAt(folder.Get(), c.name, c.links, c.missing, error);
        EXPECT_EQ(error, c.error) << c.name;
        if (c.entered)
            EXPECT_TRUE(IsFolderAt(entered, root / c.entered)) << c.name;
        else
            EXPECT_FALSE(entered.IsOpen()) << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    // For "missing/below" with Missing::Make, the missing parent gives ENOENT and is not made.
    EXPECT_FALSE(fs::exists(root / "missing"));

    // A path, relative to the working folder as AT_FDCWD says.
    int error = -1;
    // AT_FDCWD in place of a held folder resolves the path from the working folder, here following
    // the link to real.
    EXPECT_TRUE(IsFolderAt(
        EnterFolderAt(AT_FDCWD, (root / "link").c_str(), Links::Follow, Missing::Fail, error),
        root / "real"));
    EXPECT_EQ(error, 0);
}

// The stream owns the file; a file that makes no stream in that mode is
// closed, not left open.
TEST(ToStream, OwnsTheFileOrClosesIt)
{
    TempFolder temp;
    std::ofstream(temp.FsPath() / "file") << "bytes";
    CFileDescriptor reading(::open((temp / "file").fn_str(), O_RDONLY));
    // The number is taken before the move hands the descriptor to ToStream.
    const int fd = reading.Get();
    std::FILE* stream = Tamlo::FS::ToStream(std::move(reading), "rb");
    ASSERT_NE(stream, nullptr);
    // The stream is built on that same descriptor, so fclose closes it.
    EXPECT_EQ(::fileno(stream), fd);
    EXPECT_EQ(std::fclose(stream), 0);

    CFileDescriptor readOnly(::open((temp / "file").fn_str(), O_RDONLY));
    const int refused = readOnly.Get();
    // A write mode on a read-only descriptor gives no stream. F_GETFD failing on the number shows
    // that ToStream closed the descriptor rather than leaving it open.
    EXPECT_EQ(Tamlo::FS::ToStream(std::move(readOnly), "w+b"), nullptr);
    EXPECT_EQ(::fcntl(refused, F_GETFD), -1) << "left open";
    EXPECT_EQ(Tamlo::FS::ToStream(CFileDescriptor(), "rb"), nullptr);
}
