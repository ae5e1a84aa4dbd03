/*
 * Tests CPrivateTempFolder, which names a folder for the current user in the system temporary
 * folder and makes it with Make. Make gives the folder mode 0700, finds an existing folder as it
 * is with its entries, and closes one left open to others. It refuses a file, a link, another
 * user's folder or a missing system folder, and gives the reason. The fixture's m_system comes
 * before m_folder and m_path, so both are built against that system folder.
 */
#include "tamlo/fs/CPrivateTempFolder.h"

#include "scoped_override.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using Tamlo::FS::CPrivateTempFolder;

namespace
{
// lstat does not follow a link, so a link at the path reports its own mode and not that of what it
// leads to.
mode_t Mode(const wxString& path)
{
    struct stat info;
    EXPECT_EQ(0, lstat(path.fn_str(), &info)) << path;
    return info.st_mode;
}

class CPrivateTempFolderTest : public testing::Test
{
protected:
    TestSupport::SystemTempFolder m_system;
    const CPrivateTempFolder m_folder{"program"};
    // This is the path GetPath must give: with uid 1000, for example, it ends in "/program-1000".
    const wxString m_path =
        m_system.Path() + wxString::Format("/program-%lu", (unsigned long)getuid());
};

TEST_F(CPrivateTempFolderTest, IsTheUsersOwnAndClosedToOthers)
{
    EXPECT_EQ(m_path, m_folder.GetPath());
    wxString reason;
    ASSERT_TRUE(m_folder.Make(reason)) << reason;
    EXPECT_EQ(0700u, Mode(m_path) & 0777);
    EXPECT_TRUE(S_ISDIR(Mode(m_path)));
    // Made again, it is found as it is.
    ASSERT_TRUE(wxMkdir(m_path + "/kept"));
    EXPECT_TRUE(m_folder.Make(reason)) << reason;
    EXPECT_TRUE(wxDirExists(m_path + "/kept"));
}

TEST_F(CPrivateTempFolderTest, SystemFolderWithSeparatorGetsNoSecond)
{
    // For this scope the system folder is given with a separator at its end; the expected path
    // still has one "/" before the name.
    const TestSupport::ScopedOverride<&CPrivateTempFolder::OverrideSystemFolder> slash(
        m_system.Path() + "/");
    EXPECT_EQ(m_path, CPrivateTempFolder("program").GetPath());
}

TEST_F(CPrivateTempFolderTest, ClosesAFolderLeftOpen)
{
    ASSERT_TRUE(wxMkdir(m_path));
    // A folder of this user that is open to everybody is taken as it is and closed to 0700, not
    // refused.
    ASSERT_EQ(0, chmod(m_path.fn_str(), 0777));
    wxString reason;
    EXPECT_TRUE(m_folder.Make(reason)) << reason;
    EXPECT_EQ(0700u, Mode(m_path) & 0777);
}

// The temporary folder is shared: a name that somebody else took, or that
// cannot be made, is refused with the reason.
TEST_F(CPrivateTempFolderTest, RefusesWhatIsNotAFolderOfThisUser)
{
    const TestSupport::TempFolder other;
    const wxString& elsewhere = other.Path();
    ASSERT_EQ(0, chmod(elsewhere.fn_str(), 0755));
    // Giving a folder to uid 1 through chown needs root, so that case runs only as root.
    const bool root = geteuid() == 0;
    const struct
    {
        const char* what;
        std::function<void()> plant;
        wxString reason;
        bool runs;
    } cases[] = {
        {"a file at the name", [&] { TestSupport::WriteBytes(m_path, {'x'}); },
         "not a folder of this user", true},
        // Not followed: the folder it leads to stays as it was.
        {"a link to a folder", [&] { ASSERT_EQ(0, symlink(elsewhere.fn_str(), m_path.fn_str())); },
         "not a folder of this user", true},
        {"another user's folder",
         [&]
         {
             mkdir(m_path.fn_str(), 0700);
             // mkdir's result is not checked, so the folder may already stand from an earlier
             // case; chown must succeed for the case to mean anything.
             ASSERT_EQ(0, chown(m_path.fn_str(), 1, 1));
         },
         "not a folder of this user", root},
        {"no system temporary folder", [&] { rmdir(m_system.Path().fn_str()); },
         wxSysErrorMsgStr(ENOENT), true},
    };
    for (const auto& c : cases)
    {
        if (!c.runs)
            continue;
        c.plant();
        wxString reason;
        EXPECT_FALSE(m_folder.Make(reason)) << c.what;
        EXPECT_EQ(c.reason, reason) << c.what;
        // The link's target must keep 0755 in every case, so Make never changes modes through a
        // link.
        EXPECT_EQ(0755u, Mode(elsewhere) & 0777) << c.what;
        // Whatever the case left is undone before the next one: unlink takes a file or link, rmdir
        // a folder, and mkdir restores the system folder after the last case. Whichever call does
        // not apply fails and is ignored.
        unlink(m_path.fn_str());
        rmdir(m_path.fn_str());
        mkdir(m_system.Path().fn_str(), 0700);
    }
}
} // namespace
