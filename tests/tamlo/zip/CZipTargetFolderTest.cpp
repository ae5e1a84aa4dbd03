// Unpacking below a folder that is open, and packing from one: whatever
// another process puts in the way, a link or a file, nothing is read or
// written outside the folder, and the call says why it failed.
#include "tamlo/zip/CZip.h"

#include "ProgressLog.h"
#include "raw_zip.h"
#include "temp_folder.h"
#include "wx_print.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using Tamlo::Zip::CZip;
using namespace TamloTest;
using namespace TestSupport;
namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<unsigned char>;
using Names = std::vector<std::string>;

RawEntry Entry(const std::string& name, Bytes data = {1, 2, 3})
{
    RawEntry entry;
    entry.name = name;
    entry.data = std::move(data);
    return entry;
}

} // namespace

TEST(CZipUnpack, LinksAndFilesInTheWayFailWithTheirReason)
{
    wxLogNull quiet;
    const Bytes old = {'o', 'l', 'd'};
    const struct
    {
        const char* what;
        // Puts something in the target folder, which root holds beside the
        // folder "outside".
        std::function<void(const fs::path& root)> put;
        int error;
    } cases[] = {
        {"a link to a folder outside where a folder is made",
         [](const fs::path& root)
         { fs::create_directory_symlink("../outside", root / "target/sub"); },
         ENOTDIR},
        {"a file where a folder is made",
         [&](const fs::path& root) { WriteBytes(ToWx(root / "target/sub"), old); }, ENOTDIR},
        {"a file of the name",
         [&](const fs::path& root)
         {
             fs::create_directory(root / "target/sub");
             WriteBytes(ToWx(root / "target/sub/Kit 000.qvxk"), old);
         },
         EEXIST},
        {"a link of the name to a file outside",
         [&](const fs::path& root)
         {
             fs::create_directory(root / "target/sub");
             WriteBytes(ToWx(root / "outside/file"), old);
             fs::create_symlink("../../outside/file", root / "target/sub/Kit 000.qvxk");
         },
         EEXIST},
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        const fs::path root = temp.FsPath();
        fs::create_directories(root / "target");
        fs::create_directories(root / "outside");
        c.put(root);
        const Names outside = FolderNames(root / "outside");
        WriteBytes(temp / "bank.zip",
                   BuildRawZip({Entry("Kit 001.qvxk"), Entry("sub/Kit 000.qvxk")}));
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        EXPECT_EQ(UnzipInto(zip, temp / "target"), CZip::Failed) << c.what;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotWrite) << c.what;
        EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(c.error)) << c.what;
        EXPECT_EQ(FolderNames(root / "outside"), outside) << c.what;
        for (const fs::path& file :
             {root / "outside/file", root / "target/sub/Kit 000.qvxk", root / "target/sub"})
        {
            if (fs::is_regular_file(file))
            {
                EXPECT_EQ(ReadBytes(ToWx(file)), old) << c.what << ": " << file;
            }
        }
    }
}

// The folder "sub" that the unpack made is swapped for a link to a folder
// outside after a file was written into it: the next file is not written
// through the link.
TEST(CZipUnpack, AFolderSwappedForALinkWhileUnpackingIsNotFollowed)
{
    wxLogNull quiet;
    TempFolder temp;
    const fs::path root = temp.FsPath();
    fs::create_directories(root / "outside");
    WriteBytes(temp / "bank.zip", BuildRawZip({Entry("sub/a", Bytes(200000, 7)), Entry("sub/b")}));
    ActWhileWriting swap(
        [&]
        {
            fs::rename(root / "target/sub", root / "moved");
            fs::create_directory_symlink("../outside", root / "target/sub");
        });
    CZip zip(temp / "bank.zip", &swap);
    EXPECT_EQ(UnzipInto(zip, temp / "target"), CZip::Failed);
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotWrite);
    EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(ENOTDIR));
    EXPECT_EQ(FolderNames(root / "outside"), Names());
    EXPECT_EQ(FolderNames(root / "moved"), Names{"a"});
}

TEST(CZip, PackingReadsNoLinkInTheBaseFolder)
{
    wxLogNull quiet;
    TempFolder temp;
    const fs::path root = temp.FsPath();
    fs::create_directories(root / "in/sub");
    fs::create_directories(root / "outside");
    WriteBytes(ToWx(root / "in/sub/a"), {1});
    WriteBytes(ToWx(root / "outside/a"), {2});
    fs::create_symlink("../outside/a", root / "in/link");
    fs::create_directory_symlink("../outside", root / "in/linked");
    ASSERT_EQ(::mkfifo((root / "in/fifo").c_str(), 0600), 0);
    WriteBytes(temp / "bank.zip", {'o', 'l', 'd'});
    // A link in a folder's place is no folder to the system; a FIFO is read
    // no more than a link is. A missing folder is not made: the packing
    // only reads.
    const struct
    {
        const char* name;
        int error; // 0: no regular file
    } cases[] = {{"link", ELOOP}, {"linked/a", ENOTDIR}, {"fifo", 0}, {"missing/a", ENOENT}};
    for (const auto& [name, error] : cases)
    {
        ProgressLog progress;
        CZip zip(temp / "bank.zip", &progress);
        wxArrayString files;
        files.Add(temp / "in/sub/a");
        files.Add(temp / "in" + "/" + name);
        EXPECT_EQ(ZipBelow(zip, files, temp / "in"), CZip::Failed) << name;
        EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotRead) << name;
        EXPECT_EQ(zip.GetReason(), error != 0 ? wxSysErrorMsgStr(error) : "not a regular file")
            << name;
        EXPECT_EQ(ReadBytes(temp / "bank.zip"), (Bytes{'o', 'l', 'd'})) << name;
    }
    EXPECT_FALSE(fs::exists(root / "in/missing"));
}
