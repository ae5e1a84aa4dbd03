#include "engine/CTempDir.h"
#include "tamlo/fs/CFolderLock.h"

#include "TransferFolders.h"
#include "counting_log.h"
#include "scoped_override.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The names in a folder, hidden ones too.
std::vector<wxString> Entries(const wxString& folder)
{
    std::vector<wxString> names;
    if (!wxDirExists(folder))
        return names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() &&
                     dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

mode_t Mode(const wxString& path)
{
    struct stat info;
    EXPECT_EQ(0, lstat(path.fn_str(), &info)) << path;
    return info.st_mode;
}

void Touch(const wxString& path)
{
    wxFFile(path, "wb").Write("x", 1);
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
        path = dir.GetPath();
        EXPECT_TRUE(wxFileName(path).GetFullName().StartsWith(".bank_in_progress-")) << path;
        EXPECT_TRUE(path.StartsWith(m_system.Path())) << path;
        EXPECT_TRUE(wxDirExists(path));
        const wxString parent = wxFileName(path).GetPath();
        EXPECT_NE(parent, m_system.Path());
        EXPECT_EQ(0700u, Mode(parent) & 0777);
        Touch(path + "/Kit 000.qvxk");
    }
    EXPECT_FALSE(wxDirExists(path));
}

// Each transfer has a folder of its own, locked while it runs: another
// transfer's start neither clears it nor shares it.
TEST_F(CTempDirTest, FoldersInUseAreLeftAloneAndLeftOversCleared)
{
    CTempDir running;
    ASSERT_TRUE(running.Create());
    Touch(running.GetPath() + "/Kit 007.qvxk");

    // What a crashed run left: a folder nobody holds, with files and folders.
    const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash1";
    wxMkdir(crashed);
    Touch(crashed + "/Kit 001.qvxk");
    wxMkdir(crashed + "/sub");
    Touch(crashed + "/sub/.hidden");

    CTempDir second;
    ASSERT_TRUE(second.Create());
    EXPECT_NE(running.GetPath(), second.GetPath());
    EXPECT_TRUE(wxFileExists(running.GetPath() + "/Kit 007.qvxk"));
    EXPECT_FALSE(wxDirExists(crashed));
    EXPECT_TRUE(Entries(second.GetPath()).empty());
}

TEST_F(CTempDirTest, ClearsWhateverElseStandsAtTransferFolderNames)
{
    // The private folder is the user's own: a file or a link at such a name
    // goes as an entry, and what a link points to stays.
    const wxString file = m_system.Path() + "/file";
    Touch(file);
    const wxString folder = m_system.Path() + "/folder";
    wxMkdir(folder);
    Touch(folder + "/kept");
    const auto link = [](const wxString& to)
    { return [to](const wxString& at) { ASSERT_EQ(0, symlink(to.fn_str(), at.fn_str())); }; };
    const struct
    {
        const char* what;
        std::function<void(const wxString&)> plant;
    } cases[] = {
        {"plain file", [](const wxString& at) { Touch(at); }},
        {"link to a file", link(file)},
        {"link to a folder", link(folder)},
        {"dangling link", link(m_system.Path() + "/nothing")},
    };
    // Also the one name that every transfer used before they had their own.
    for (const char* name : {"/.bank_in_progress", "/.bank_in_progress-planted"})
    {
        const wxString path = CTempDir::PrivateFolder() + name;
        for (const auto& c : cases)
        {
            c.plant(path);
            CTempDir dir;
            TestSupport::CountingLog log;
            EXPECT_TRUE(dir.Create()) << c.what;
            EXPECT_EQ(0, log.records) << c.what;
            struct stat info;
            EXPECT_NE(0, lstat(path.fn_str(), &info)) << c.what << " at " << name;
        }
    }
    EXPECT_TRUE(wxFileExists(file));
    EXPECT_TRUE(wxFileExists(folder + "/kept"));
}

TEST_F(CTempDirTest, LeftOverThatCannotBeClearedDoesNotStopTheNext)
{
    const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash2";
    wxMkdir(crashed);
    wxMkdir(crashed + "/locked");
    Touch(crashed + "/locked/Kit 003.qvxk");
    const TestSupport::UndeletableFile stuck(crashed + "/locked/Kit 003.qvxk");
    if (!stuck.Active())
        GTEST_SKIP() << "no way to keep a file from being removed here";

    CTempDir next;
    EXPECT_TRUE(next.Create());
    EXPECT_NE(crashed, next.GetPath());
    EXPECT_TRUE(wxFileExists(crashed + "/locked/Kit 003.qvxk"));
}

TEST_F(CTempDirTest, RefusesAPrivateFolderThatIsNotOurs)
{
    // A link planted at the private folder's name must not be followed.
    const wxString elsewhere = m_system.Path() + "/elsewhere";
    ASSERT_TRUE(wxMkdir(elsewhere));
    const wxString name = CTempDir::PrivateFolder();
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(wxRmdir(name));
    ASSERT_EQ(0, symlink(elsewhere.fn_str(), name.fn_str()));
    CTempDir dir;
    EXPECT_FALSE(dir.Create());
    EXPECT_EQ(name + ": not a folder of this user", dir.GetFailure());
    EXPECT_TRUE(Entries(elsewhere).empty());
    unlink(name.fn_str());
}

// The folder that failed and the reason: the system's, or the program's own.
TEST_F(CTempDirTest, SaysWhichFolderCouldNotBeMadeAndWhy)
{
    const wxString name = CTempDir::PrivateFolder();
    ASSERT_FALSE(name.empty());
    const bool root = geteuid() == 0;
    const struct
    {
        const char* what;
        std::function<void()> plant;
        wxString reason;
        bool runs;
    } cases[] = {
        {"a file at the name", [&] { Touch(name); }, "not a folder of this user", true},
        {"another user's folder",
         [&]
         {
             mkdir(name.fn_str(), 0700);
             ASSERT_EQ(0, chown(name.fn_str(), 1, 1));
         },
         "not a folder of this user", root},
        // Root writes into a closed folder.
        {"closed to writing", [&] { mkdir(name.fn_str(), 0500); }, wxSysErrorMsgStr(EACCES), !root},
        {"no system temporary folder", [&] { rmdir(m_system.Path().fn_str()); },
         wxSysErrorMsgStr(ENOENT), true},
    };
    for (const auto& c : cases)
    {
        if (!c.runs)
            continue;
        rmdir(name.fn_str());
        c.plant();
        CTempDir dir;
        EXPECT_FALSE(dir.Create()) << c.what;
        EXPECT_EQ(name + ": " + c.reason, dir.GetFailure()) << c.what;
        EXPECT_TRUE(Entries(name).empty()) << c.what;
        unlink(name.fn_str());
        rmdir(name.fn_str());
        mkdir(m_system.Path().fn_str(), 0700);
    }
}

// Where the file system takes no folder locks, a folder nobody holds cannot
// be told from one in use: each transfer runs unlocked in a folder of its
// own, removes it at its end, and no start clears another's.
TEST_F(CTempDirTest, WithoutFolderLocksEachTransferRemovesOnlyItsOwn)
{
    const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash3";
    ASSERT_TRUE(wxMkdir(crashed));
    for (int error : {EBADF, ENOLCK, EOPNOTSUPP})
    {
        const TestSupport::ScopedOverride<&Tamlo::FS::CFolderLock::OverrideLockError> noLocks(
            error);
        {
            CTempDir running;
            ASSERT_TRUE(running.Create()) << running.GetFailure();
            Touch(running.GetPath() + "/Kit 007.qvxk");
            CTempDir second;
            ASSERT_TRUE(second.Create()) << second.GetFailure();
            EXPECT_NE(running.GetPath(), second.GetPath());
            EXPECT_TRUE(wxFileExists(running.GetPath() + "/Kit 007.qvxk")) << error;
            EXPECT_TRUE(wxDirExists(crashed)) << error;
            EXPECT_EQ(3u, TransferFolders().size()) << error;
        }
        EXPECT_EQ(std::vector<wxString>{crashed}, TransferFolders()) << error;
    }
}

// Another start that takes every new folder for a left-over wins each try;
// what the tries made is not left behind.
TEST_F(CTempDirTest, NewFoldersTakenByAnotherStartAreNotLeftBehind)
{
    const TestSupport::ScopedOverride<&Tamlo::FS::CFolderLock::OverrideLockError> held(EWOULDBLOCK);
    CTempDir dir;
    EXPECT_FALSE(dir.Create());
    EXPECT_EQ(CTempDir::PrivateFolder() + ": taken by another transfer", dir.GetFailure());
    EXPECT_TRUE(TransferFolders().empty());
}

TEST_F(CTempDirTest, ClosesAPrivateFolderLeftOpen)
{
    const wxString name = CTempDir::PrivateFolder();
    ASSERT_FALSE(name.empty());
    chmod(name.fn_str(), 0777);
    EXPECT_EQ(name, CTempDir::PrivateFolder());
    EXPECT_EQ(0700u, Mode(name) & 0777);
}
} // namespace
