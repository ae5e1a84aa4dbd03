#include "tamlo/fs/CTransferFolder.h"
#include "tamlo/fs/CFolderLock.h"
#include "tamlo/fs/CFolderWalk.h"
#include "tamlo/fs/CPrivateTempFolder.h"

#include "counting_log.h"
#include "scoped_override.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CFolderLock;
using Tamlo::FS::CPrivateTempFolder;
using Tamlo::FS::CTransferFolder;

namespace
{
// The names in a folder that begin with the pattern, hidden ones too.
std::vector<wxString> Entries(const wxString& folder, const wxString& pattern = wxEmptyString)
{
    std::vector<wxString> names;
    if (!wxDirExists(folder))
        return names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() &&
                     dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

void Touch(const wxString& path)
{
    TestSupport::WriteBytes(path, {'x'});
}

class CTransferFolderTest : public testing::Test
{
protected:
    std::unique_ptr<CTransferFolder> Take()
    {
        wxString reason;
        auto folder = CTransferFolder::Take(m_parent, ".work", reason);
        EXPECT_TRUE(folder) << reason;
        return folder;
    }
    // What stands in the private folder under the prefix now.
    std::vector<wxString> Taken() const { return Entries(m_parent.GetPath(), ".work*"); }
    // The private folder, made, with a path inside it.
    wxString Inside(const wxString& name) const
    {
        wxString reason;
        EXPECT_TRUE(m_parent.Make(reason)) << reason;
        return m_parent.GetPath() + "/" + name;
    }

    TestSupport::SystemTempFolder m_system;
    const CPrivateTempFolder m_parent{"program"};
};

TEST_F(CTransferFolderTest, MakesAnEmptyFolderOfItsOwnAndHoldsItWhileItLives)
{
    wxString path;
    {
        const auto folder = Take();
        ASSERT_TRUE(folder);
        path = folder->GetPath();
        EXPECT_EQ(m_parent.GetPath(), wxFileName(path).GetPath());
        EXPECT_TRUE(wxFileName(path).GetFullName().StartsWith(".work-")) << path;
        EXPECT_TRUE(Entries(path).empty());
        EXPECT_EQ(CFolderLock::State::Held, CFolderLock(path).GetState());
        struct stat held;
        struct stat named;
        ASSERT_EQ(0, fstat(folder->GetDescriptor(), &held));
        ASSERT_EQ(0, stat(path.fn_str(), &named));
        EXPECT_EQ(named.st_ino, held.st_ino);
    }
    // Its owner removes it; the object only lets it go.
    EXPECT_TRUE(wxDirExists(path));
    EXPECT_TRUE(CFolderLock(path).IsLocked());
}

// Each transfer has a folder of its own, locked while it runs: another
// transfer's start neither clears it nor shares it.
TEST_F(CTransferFolderTest, FoldersInUseAreLeftAloneAndLeftOversCleared)
{
    const auto running = Take();
    ASSERT_TRUE(running);
    Touch(running->GetPath() + "/Kit 007.qvxk");

    // What a crashed run left: a folder nobody holds, with files and folders.
    const wxString crashed = Inside(".work-crash1");
    wxMkdir(crashed);
    Touch(crashed + "/Kit 001.qvxk");
    wxMkdir(crashed + "/sub");
    Touch(crashed + "/sub/.hidden");
    // And one whose owner ended without removing it.
    wxString ended;
    if (const auto folder = Take())
        ended = folder->GetPath();

    const auto second = Take();
    ASSERT_TRUE(second);
    EXPECT_NE(running->GetPath(), second->GetPath());
    EXPECT_TRUE(wxFileExists(running->GetPath() + "/Kit 007.qvxk"));
    EXPECT_FALSE(wxDirExists(crashed));
    EXPECT_FALSE(wxDirExists(ended));
    EXPECT_TRUE(Entries(second->GetPath()).empty());
    EXPECT_EQ(2u, Taken().size());
}

TEST_F(CTransferFolderTest, ClearsWhateverElseStandsUnderThePrefix)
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
    // The prefix alone is a name under it too.
    for (const char* name : {".work", ".work-planted"})
    {
        const wxString path = Inside(name);
        for (const auto& c : cases)
        {
            c.plant(path);
            TestSupport::CountingLog log;
            EXPECT_TRUE(Take()) << c.what;
            EXPECT_EQ(0, log.records) << c.what;
            struct stat info;
            EXPECT_NE(0, lstat(path.fn_str(), &info)) << c.what << " at " << name;
        }
    }
    EXPECT_TRUE(wxFileExists(file));
    EXPECT_TRUE(wxFileExists(folder + "/kept"));
}

TEST_F(CTransferFolderTest, LeftOverThatCannotBeClearedDoesNotStopTheNext)
{
    const wxString crashed = Inside(".work-crash2");
    wxMkdir(crashed);
    wxMkdir(crashed + "/locked");
    Touch(crashed + "/locked/Kit 003.qvxk");
    const TestSupport::UndeletableFile undeletable(crashed + "/locked/Kit 003.qvxk");
    if (!undeletable.Active())
        GTEST_SKIP() << "no way to keep a file from being removed here";

    wxString reason;
    std::vector<CTransferFolder::LeftOver> stuck;
    const auto next = CTransferFolder::Take(m_parent, ".work", reason, &stuck);
    ASSERT_TRUE(next) << reason;
    EXPECT_NE(crashed, next->GetPath());
    EXPECT_TRUE(wxFileExists(crashed + "/locked/Kit 003.qvxk"));
    ASSERT_EQ(1u, stuck.size());
    EXPECT_EQ(crashed, stuck[0].path);
    EXPECT_EQ(undeletable.Error(), stuck[0].error);
}

// The folder is emptied through the descriptor it was opened as, wherever
// it has gone, and its name removed only while it stands for it: a link put
// in its place, and what the link leads to, stay.
TEST_F(CTransferFolderTest, RemovesTheFolderItHoldsNotWhatStandsAtItsPath)
{
    const TestSupport::TempFolder outside;
    Touch(outside.Path() + "/precious");
    const auto folder = Take();
    ASSERT_TRUE(folder);
    const wxString path = folder->GetPath();
    wxMkdir(path + "/sub");
    Touch(path + "/sub/Kit 001.qvxk");
    const wxString moved = outside.Path() + "/moved";
    ASSERT_EQ(0, rename(path.fn_str(), moved.fn_str()));
    ASSERT_EQ(0, symlink(outside.Path().fn_str(), path.fn_str()));
    EXPECT_EQ(ENOENT, folder->Remove());
    EXPECT_TRUE(Entries(moved).empty());
    EXPECT_TRUE(wxFileExists(path + "/precious"));
    ASSERT_EQ(0, unlink(path.fn_str()));

    ASSERT_EQ(0, rename(moved.fn_str(), path.fn_str()));
    EXPECT_EQ(0, folder->Remove());
    EXPECT_TRUE(Taken().empty());
}

// What stands in a folder made a moment ago was put there by somebody
// else: the folder is not taken, nothing in it is removed, and no other
// folder is tried. Finding an entry is enough: nothing in it is entered,
// not even a folder on another file system.
TEST_F(CTransferFolderTest, FolderFilledBeforeItIsOpenedIsNotTaken)
{
    int made = 0;
    const TestSupport::ScopedOverride<&CTransferFolder::OverrideOnMade> filling(
        [&made](const wxString& path)
        {
            ++made;
            ASSERT_TRUE(wxMkdir(path + "/planted"));
        });
    const TestSupport::ScopedOverride<&Tamlo::FS::CFolderWalk::OverrideMountPoint> mounted(
        "planted");
    wxString reason;
    EXPECT_FALSE(CTransferFolder::Take(m_parent, ".work", reason));
    EXPECT_EQ(wxSysErrorMsgStr(ENOTEMPTY), reason);
    EXPECT_EQ(1, made);
    const std::vector<wxString> taken = Taken();
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(std::vector<wxString>{"planted"}, Entries(m_parent.GetPath() + "/" + taken[0]));
}

// The reason: the private folder's or the system's; nothing lands where a
// link leads, and what the tries made is gone.
TEST_F(CTransferFolderTest, SaysWhyNoFolderCanBeTaken)
{
    const TestSupport::TempFolder elsewhere;
    const wxString& name = m_parent.GetPath();
    ASSERT_EQ(0, symlink(elsewhere.Path().fn_str(), name.fn_str()));
    wxString reason;
    EXPECT_FALSE(CTransferFolder::Take(m_parent, ".work", reason));
    EXPECT_EQ("not a folder of this user", reason);
    EXPECT_TRUE(Entries(elsewhere.Path()).empty());
    ASSERT_EQ(0, unlink(name.fn_str()));

    // A closed private folder; root would write into it.
    TestSupport::RunUnprivileged(
        [](const wxString&)
        {
            const CPrivateTempFolder parent{"program"};
            const wxString& closed = parent.GetPath();
            ASSERT_EQ(0, mkdir(closed.fn_str(), 0500));
            wxString why;
            EXPECT_FALSE(CTransferFolder::Take(parent, ".work", why));
            EXPECT_EQ(wxSysErrorMsgStr(EACCES), why);
            EXPECT_TRUE(Entries(closed).empty());
        });
}

// Another start that takes every new folder for a left-over wins each try;
// what the tries made is not left behind.
TEST_F(CTransferFolderTest, NewFoldersTakenByAnotherStartAreNotLeftBehind)
{
    const TestSupport::ScopedOverride<&CFolderLock::OverrideLockError> held(EWOULDBLOCK);
    wxString reason;
    EXPECT_FALSE(CTransferFolder::Take(m_parent, ".work", reason));
    EXPECT_EQ("taken by another transfer", reason);
    EXPECT_TRUE(Taken().empty());
}

// A new folder that is gone before it is opened was taken for a left-over
// by another start; one that is no folder then cannot be opened, and the
// system's reason says why. Each try makes a new folder.
TEST_F(CTransferFolderTest, NewFolderGoneBeforeItIsOpenedIsTriedAgain)
{
    const struct
    {
        bool replaced;
        wxString reason;
    } cases[] = {{false, "taken by another transfer"}, {true, wxSysErrorMsgStr(ENOTDIR)}};
    for (const auto& c : cases)
    {
        int made = 0;
        const TestSupport::ScopedOverride<&CTransferFolder::OverrideOnMade> taking(
            [&](const wxString& path)
            {
                ++made;
                ASSERT_TRUE(wxRmdir(path));
                if (c.replaced)
                    Touch(path);
            });
        wxString reason;
        EXPECT_FALSE(CTransferFolder::Take(m_parent, ".work", reason));
        EXPECT_EQ(c.reason, reason);
        EXPECT_EQ(5, made);
        for (const wxString& name : Taken())
            wxRemoveFile(m_parent.GetPath() + "/" + name);
    }
}

// Where the file system takes no folder locks, a folder nobody holds cannot
// be told from one in use: each transfer runs unlocked in a folder of its
// own, and no start clears another's.
TEST_F(CTransferFolderTest, WithoutFolderLocksNoStartClearsAnothersFolder)
{
    const wxString crashed = Inside(".work-crash3");
    ASSERT_TRUE(wxMkdir(crashed));
    for (int error : {EBADF, ENOLCK, EOPNOTSUPP})
    {
        const TestSupport::ScopedOverride<&CFolderLock::OverrideLockError> noLocks(error);
        const auto running = Take();
        ASSERT_TRUE(running) << error;
        Touch(running->GetPath() + "/Kit 007.qvxk");
        const auto second = Take();
        ASSERT_TRUE(second) << error;
        EXPECT_NE(running->GetPath(), second->GetPath());
        EXPECT_TRUE(wxFileExists(running->GetPath() + "/Kit 007.qvxk")) << error;
        EXPECT_TRUE(wxDirExists(crashed)) << error;
        EXPECT_EQ(3u, Taken().size()) << error;
        wxRemoveFile(running->GetPath() + "/Kit 007.qvxk");
        wxRmdir(running->GetPath());
        wxRmdir(second->GetPath());
    }
}
} // namespace
