#include "engine/CTempDir.h"
#include "tamlo/fs/CFolderLock.h"

#include "TransferFolders.h"
#include "scoped_override.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace
{
void Touch(const wxString& path)
{
    TestSupport::WriteBytes(path, {'x'});
}

class CTempDirTest : public testing::Test
{
protected:
    TestSupport::SystemTempFolder m_system;
};

TEST_F(CTempDirTest, MakesAPrivateFolderAndRemovesIt)
{
    wxString path;
    {
        CTempDir dir;
        ASSERT_TRUE(dir.Create());
        EXPECT_TRUE(dir.IsCreated());
        EXPECT_TRUE(dir.GetFailure().empty());
        path = dir.GetPath();
        EXPECT_TRUE(wxFileName(path).GetFullName().StartsWith(".bank_in_progress-")) << path;
        EXPECT_EQ(m_system.Path() +
                      wxString::Format("/pellor-manager-%lu", (unsigned long)getuid()),
                  wxFileName(path).GetPath());
        EXPECT_EQ(CTempDir::PrivateFolder(), wxFileName(path).GetPath());
        EXPECT_TRUE(wxDirExists(path));
        Touch(path + "/Kit 000.qvxk");
    }
    EXPECT_FALSE(wxDirExists(path));

    // Removed at the end of its transfer, it lets the folder go: nothing is
    // held, and nothing is told.
    CTempDir ended;
    ASSERT_TRUE(ended.Create());
    Touch(ended.GetPath() + "/Kit 000.qvxk");
    ended.Remove();
    EXPECT_FALSE(wxDirExists(ended.GetPath()));
    EXPECT_EQ(-1, ended.GetFolder().GetDescriptor());
    EXPECT_TRUE(ended.GetLeftOverNotices().empty());
    // Once is enough; a record that never made one has none to remove.
    ended.Remove();
    CTempDir never;
    never.Remove();
    EXPECT_TRUE(ended.GetLeftOverNotices().empty());
    EXPECT_TRUE(never.GetLeftOverNotices().empty());
}

// What crashed runs left is cleared, also at the one name that every
// transfer used before they had their own; a running transfer's stays.
TEST_F(CTempDirTest, ClearsLeftOversOfEndedTransfers)
{
    CTempDir running;
    ASSERT_TRUE(running.Create());
    std::vector<wxString> leftOvers;
    for (const char* name : {"/.bank_in_progress", "/.bank_in_progress-crash1"})
    {
        leftOvers.push_back(CTempDir::PrivateFolder() + name);
        ASSERT_TRUE(wxMkdir(leftOvers.back()));
        Touch(leftOvers.back() + "/Kit 001.qvxk");
    }
    CTempDir second;
    ASSERT_TRUE(second.Create());
    EXPECT_TRUE(second.GetLeftOverNotices().empty());
    for (const wxString& leftOver : leftOvers)
        EXPECT_FALSE(wxDirExists(leftOver)) << leftOver;
    EXPECT_EQ(2u, TransferFolders().size());
    EXPECT_TRUE(wxDirExists(running.GetPath()));
}

// The failure names the private folder and the reason.
TEST_F(CTempDirTest, SaysWhichFolderCouldNotBeMadeAndWhy)
{
    const wxString name = CTempDir::PrivateFolder();
    ASSERT_TRUE(wxRmdir(name));
    Touch(name);
    CTempDir notAFolder;
    EXPECT_FALSE(notAFolder.Create());
    EXPECT_FALSE(notAFolder.IsCreated());
    EXPECT_TRUE(notAFolder.GetPath().empty());
    EXPECT_EQ(-1, notAFolder.GetFolder().GetDescriptor());
    EXPECT_EQ(name + ": not a folder of this user", notAFolder.GetFailure());
    ASSERT_TRUE(wxRemoveFile(name));

    // Another start that takes every new folder for a left-over.
    const TestSupport::ScopedOverride<&Tamlo::FS::CFolderLock::OverrideLockError> held(EWOULDBLOCK);
    CTempDir taken;
    EXPECT_FALSE(taken.Create());
    EXPECT_EQ(name + ": taken by another transfer", taken.GetFailure());
    EXPECT_TRUE(TransferFolders().empty());
}

// Where the file system takes no folder locks, each transfer runs unlocked in
// a folder of its own and removes it at its end.
TEST_F(CTempDirTest, WithoutFolderLocksEachTransferRemovesOnlyItsOwn)
{
    const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash3";
    ASSERT_TRUE(wxMkdir(crashed));
    const TestSupport::ScopedOverride<&Tamlo::FS::CFolderLock::OverrideLockError> noLocks(EBADF);
    {
        CTempDir running;
        ASSERT_TRUE(running.Create()) << running.GetFailure();
        Touch(running.GetPath() + "/Kit 007.qvxk");
        CTempDir second;
        ASSERT_TRUE(second.Create()) << second.GetFailure();
        EXPECT_EQ(3u, TransferFolders().size());
    }
    EXPECT_EQ(std::vector<wxString>{crashed}, TransferFolders());
}
} // namespace
