#include "queue/CFolderZip.h"
#include "queue/CDummy.h"
#include "queue/CFolderUnzip.h"

#include "tamlo/fs/CReplacementFile.h"

#include "program_files.h"
#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "wx_print.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
void Touch(const wxString& path, const char* text = "x")
{
    wxFFile(path, "wb").Write(text, strlen(text));
}

wxString Slurp(const wxString& path)
{
    wxString text;
    wxFFile(path, "rb").ReadAll(&text);
    return text;
}

// What a transfer stored: every file in the folder, and more.
std::shared_ptr<wxArrayString> Listed(const wxString& folder, const wxString& more = wxString())
{
    auto files = std::make_shared<wxArrayString>();
    wxDir::GetAllFiles(folder, files.get(), wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    if (!more.empty())
        files->Add(more);
    return files;
}

class CFolderZipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_source = m_root.Path() + "/source";
        m_target = m_root.Path() + "/target";
        m_archive = m_root.Path() + "/bank.qvx_kitbank";
        wxMkdir(m_source);
        wxMkdir(m_target);
        // As the transfer holds its folder from the moment it made it.
        m_heldSource = TestSupport::OpenFolder(m_source);
        m_heldTarget = TestSupport::OpenFolder(m_target);
        const wxString removed = m_root.Path() + "/removed";
        wxMkdir(removed);
        m_heldRemoved = TestSupport::OpenFolder(removed);
        wxRmdir(removed);
    }

    TestSupport::TempFolder m_root;
    wxString m_source;
    wxString m_target;
    wxString m_archive;
    Tamlo::FS::CFileDescriptor m_heldSource;
    Tamlo::FS::CFileDescriptor m_heldTarget;
    // A folder removed while it was held.
    Tamlo::FS::CFileDescriptor m_heldRemoved;

    // The folders as their transfer holds them, named by the path given.
    Tamlo::FS::CHeldFolder Source(const wxString& path) const { return {m_heldSource.Get(), path}; }
    Tamlo::FS::CHeldFolder Source() const { return Source(m_source); }
    Tamlo::FS::CHeldFolder Target(const wxString& path) const { return {m_heldTarget.Get(), path}; }
    Tamlo::FS::CHeldFolder Target() const { return Target(m_target); }
    // Folders that are not there: removed, or not held at all.
    std::vector<Tamlo::FS::CHeldFolder> Gone() const
    {
        return {{m_heldRemoved.Get(), m_root.Path() + "/removed"}, {-1, m_source}};
    }
};

TEST_F(CFolderZipTest, PacksEveryFileSortedByNameAndUnpacksThemAgain)
{
    // Written out of order, with a name without a point, a subfolder and a
    // hidden file.
    Touch(m_source + "/Kit 049.qvxk");
    Touch(m_source + "/Kit 000.qvxk");
    Touch(m_source + "/README");
    Touch(m_source + "/.hidden");
    wxMkdir(m_source + "/sub");
    Touch(m_source + "/sub/Kit 007.qvxk");

    Queue::CFolderZip zip(Source(), m_archive, Listed(m_source));
    EXPECT_TRUE(zip.IsSynchronous());
    ASSERT_EQ(0, zip.Run()) << zip.GetError();
    EXPECT_EQ((std::vector<wxString>{"Kit 000.qvxk", "Kit 049.qvxk", "README", "sub/Kit 007.qvxk"}),
              TestSupport::ArchiveEntries(m_archive));

    Queue::CFolderUnzip unzip(m_archive, Target(), 50, 332);
    EXPECT_TRUE(unzip.IsSynchronous());
    ASSERT_EQ(0, unzip.Run()) << unzip.GetError();
    wxArrayString files = *Listed(m_target);
    files.Sort();
    EXPECT_EQ((std::vector<wxString>{m_target + "/Kit 000.qvxk", m_target + "/Kit 049.qvxk",
                                     m_target + "/README", m_target + "/sub/Kit 007.qvxk"}),
              std::vector<wxString>(files.begin(), files.end()));
}

// A folder is there while it has a name, wherever that is: the pack fails
// only on one that was removed or is not held, and then names it as gone.
TEST_F(CFolderZipTest, PackFailures)
{
    const auto none = std::make_shared<wxArrayString>();
    for (const Tamlo::FS::CHeldFolder& gone : Gone())
    {
        Queue::CFolderZip zip(gone, m_archive, none);
        EXPECT_EQ(3, zip.Run()) << gone.GetDescriptor();
        EXPECT_EQ("Source folder does not exist", zip.GetError()) << gone.GetDescriptor();
    }

    // Root opens any folder: a user's folder that it may not read any more.
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const Tamlo::FS::CFileDescriptor closed = TestSupport::OpenFolder(folder + "/closed");
            ASSERT_EQ(0, chmod((folder + "/closed").fn_str(), 0));
            Queue::CFolderZip zip({closed.Get(), folder + "/closed"}, folder + "/bank", none);
            EXPECT_EQ(3, zip.Run());
            EXPECT_EQ("Could not list the bank's files: " + wxSysErrorMsgStr(EACCES),
                      zip.GetError());
            Queue::CFolderUnzip unzip(m_archive, {closed.Get(), folder + "/closed"}, 50, 332);
            EXPECT_EQ(3, unzip.Run());
            EXPECT_EQ(Tamlo::Zip::CZip::Problem::CannotWrite, unzip.GetProblem());
            EXPECT_EQ(wxSysErrorMsgStr(EACCES), unzip.GetReason());
            ASSERT_EQ(0, chmod((folder + "/closed").fn_str(), 0700));
        });

    Touch(m_source + "/.only-hidden");
    Queue::CFolderZip empty(Source(), m_archive, none);
    EXPECT_EQ(3, empty.Run());
    EXPECT_EQ("Bank does not contain any files", empty.GetError());
    EXPECT_FALSE(wxFileExists(m_archive));
}

// The bank is read from the folder held, never from what stands at its
// path: moved, and a link put in its place, it is packed whole and nothing
// of the link's folder goes in.
TEST_F(CFolderZipTest, PacksTheHeldFolderWhereverItWasMoved)
{
    Touch(m_source + "/Kit 000.qvxk", "held");
    const std::shared_ptr<wxArrayString> stored = Listed(m_source);
    Touch(m_target + "/Kit 000.qvxk", "elsewhere");
    Touch(m_target + "/Kit 001.qvxk", "elsewhere");
    const wxString moved = m_root.Path() + "/moved";
    ASSERT_EQ(0, rename(m_source.fn_str(), moved.fn_str()));
    ASSERT_EQ(0, symlink("target", m_source.fn_str()));

    Queue::CFolderZip zip(Source(), m_archive, stored);
    ASSERT_EQ(0, zip.Run()) << zip.GetError();
    const wxString unpacked = m_root.Path() + "/unpacked";
    ASSERT_EQ(0, TestSupport::UnzipInto(Tamlo::Zip::CZip(m_archive, &Queue::CDummy::Instance()),
                                        unpacked));
    EXPECT_EQ(std::vector<std::string>{"Kit 000.qvxk"},
              TestSupport::FolderNames(unpacked.ToStdString()));
    EXPECT_EQ("held", Slurp(unpacked + "/Kit 000.qvxk"));
}

// The archive holds exactly what the transfer stored: a file that somebody
// else put into the folder, or one that went missing, fails the pack.
TEST_F(CFolderZipTest, PacksOnlyWhenTheFolderHoldsWhatWasStored)
{
    Touch(m_source + "/Kit 000.qvxk");
    Touch(m_source + "/Kit 001.qvxk");
    auto oneStored = std::make_shared<wxArrayString>();
    oneStored->Add(m_source + "/Kit 000.qvxk");
    const struct
    {
        std::shared_ptr<wxArrayString> stored;
        const char* error;
    } cases[] = {
        {oneStored, "File Kit 001.qvxk was not stored by this transfer"},
        {Listed(m_source, m_source + "/Kit 002.qvxk"), "Stored file Kit 002.qvxk is missing"},
    };
    for (const auto& c : cases)
    {
        Queue::CFolderZip zip(Source(), m_archive, c.stored);
        EXPECT_EQ(3, zip.Run());
        EXPECT_EQ(c.error, zip.GetError());
        EXPECT_FALSE(wxFileExists(m_archive));
    }
}

TEST_F(CFolderZipTest, FailedPackKeepsTheOldArchiveAndLeavesNoPartOfTheNew)
{
    Touch(m_archive, "old archive");
    Touch(m_source + "/Kit 000.qvxk");
    // Listed like a file, but nothing can open it for reading.
    const wxString socketPath = m_source + "/Kit 001.qvxk";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.fn_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));

    Queue::CFolderZip zip(Source(), m_archive, Listed(m_source));
    EXPECT_EQ(3, zip.Run());
    EXPECT_EQ("Unable to create archive: No such device or address", zip.GetError());
    close(fd);

    EXPECT_EQ("old archive", Slurp(m_archive));
    wxArrayString left;
    wxDir::GetAllFiles(m_root.Path(), &left, wxEmptyString,
                       wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    left.Sort();
    EXPECT_EQ((std::vector<wxString>{m_archive, m_source + "/Kit 000.qvxk", socketPath}),
              std::vector<wxString>(left.begin(), left.end()));
}

// Past the rename the new archive stays; the user is told that the system
// could not put it on disk for sure.
TEST_F(CFolderZipTest, ArchiveInPlaceWhoseFolderCannotBeSyncedSaysSo)
{
    Touch(m_archive, "old archive");
    Touch(m_source + "/Kit 000.qvxk");
    Queue::CFolderZip zip(Source(), m_archive, Listed(m_source));
    {
        const TestSupport::ScopedOverride<&Tamlo::FS::CReplacementFile::OverrideSyncFailures>
            failing({0, EIO});
        EXPECT_EQ(3, zip.Run());
    }
    EXPECT_TRUE(zip.IsDoneInDoubt());
    EXPECT_EQ("the system could not confirm that it is on disk: " + wxSysErrorMsgStr(EIO),
              zip.GetError());
    EXPECT_EQ(std::vector<wxString>{"Kit 000.qvxk"}, TestSupport::ArchiveEntries(m_archive));
}

TEST_F(CFolderZipTest, UnpackFailures)
{
    // An archive of folders only.
    wxMkdir(m_source + "/empty");
    const wxString foldersOnly = m_root.Path() + "/folders.qvx_kitbank";
    {
        wxFFileOutputStream out(foldersOnly);
        wxZipOutputStream zip(out);
        zip.PutNextDirEntry("empty");
    }
    Touch(m_root.Path() + "/junk.qvx_kitbank", "not a zip");

    const struct
    {
        wxString archive;
        wxString destination;
        wxString error;
    } cases[] = {
        {m_root.Path() + "/junk.qvx_kitbank", m_target, "Unable to unzip archive"},
        {m_root.Path() + "/none.qvx_kitbank", m_target, "Unable to unzip archive"},
        {m_root.Path(), m_target, "Unable to unzip archive: not a regular file"},
    };
    for (const auto& c : cases)
    {
        Queue::CFolderUnzip unzip(c.archive, Target(c.destination), 50, 332);
        EXPECT_EQ(3, unzip.Run()) << c.archive;
        EXPECT_EQ(c.error, unzip.GetError()) << c.archive;
        EXPECT_TRUE(Listed(m_target)->empty());
    }
    // Nothing is unpacked into a folder that was removed or is not held:
    // the folder, not the archive, is what fails, and it is named as gone.
    for (const Tamlo::FS::CHeldFolder& gone : Gone())
    {
        Queue::CFolderUnzip unzip(m_archive, gone, 50, 332);
        EXPECT_EQ(3, unzip.Run()) << gone.GetDescriptor();
        EXPECT_EQ("Destination folder does not exist", unzip.GetError());
        EXPECT_EQ(Tamlo::Zip::CZip::Problem::CannotWrite, unzip.GetProblem());
        EXPECT_EQ("Destination folder does not exist", unzip.GetReason());
    }
    // Folders only unpack to no file: the send that reads them says so.
    Queue::CFolderUnzip unzip(foldersOnly, Target(), 50, 332);
    EXPECT_EQ(0, unzip.Run()) << unzip.GetError();
    EXPECT_TRUE(Listed(m_target)->empty());
}

// The archive is written below the folder held since it was made, never
// through what stands at its path now: here a link to another folder.
TEST_F(CFolderZipTest, UnpacksIntoTheHeldFolderWhateverStandsAtItsPath)
{
    Touch(m_source + "/Kit 000.qvxk");
    Queue::CFolderZip zip(Source(), m_archive, Listed(m_source));
    ASSERT_EQ(0, zip.Run()) << zip.GetError();
    const wxString moved = m_root.Path() + "/moved";
    ASSERT_EQ(0, rename(m_target.fn_str(), moved.fn_str()));
    ASSERT_EQ(0, symlink("source", m_target.fn_str()));
    wxRemoveFile(m_source + "/Kit 000.qvxk");

    Queue::CFolderUnzip unzip(m_archive, Target(), 50, 332);
    ASSERT_EQ(0, unzip.Run()) << unzip.GetError();
    EXPECT_EQ(std::vector<std::string>{"Kit 000.qvxk"},
              TestSupport::FolderNames(moved.ToStdString()));
    EXPECT_TRUE(TestSupport::IsEmptyFolder(m_source.ToStdString()));
}
} // namespace
