// The settings file as the program makes and saves it: values taken
// literally, a settings file behind a symbolic link, and settings that cannot
// be saved.
#include "MainWindow.h"

#include "app/CApp.h"
#include "app/CFrmMain.h"
#include "engine/CEngine.h"
#include "tamlo/app/CApplication.h"
#include "tamlo/app/CSettingsFile.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/midi/CMIDISettings.h"

#include "dialog_answer.h"
#include "event_loop.h"
#include "fifo_writer.h"
#include "file_size_limit.h"
#include "scoped_override.h"
#include "temp_folder.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

using TestSupport::DialogAnswers;

namespace
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What stands at a path, to see that a failed save changed nothing there.
std::string Standing(const fs::path& path)
{
    if (fs::is_symlink(path))
        return "link to " + fs::read_symlink(path).string();
    if (fs::is_fifo(path))
        return "FIFO";
    return "file holding " + ReadText(path);
}

// The text of a save that failed before the file took its place.
wxString CouldNotSave(const fs::path& path, const wxString& reason)
{
    return "Pellor Manager could not save its settings to \"" + TestSupport::ToWx(path) +
           "\": " + reason +
           ".\n\nThe chosen MIDI ports and the last folder will not be remembered.";
}

class Settings : public MainWindow
{
protected:
    fs::path ConfigFolder() const { return m_home.FsPath() / "config"; }
    fs::path SettingsPath() const { return ConfigFolder() / "Pellor Manager.conf"; }
    // A new settings object as the program makes it, on what the file holds now.
    static void Reopen()
    {
        delete wxConfigBase::Set(Tamlo::CApplication::CreateSettings("Pellor Manager"));
    }
};
} // namespace

TEST_F(Settings, AreReadAndWrittenAsTheyStand)
{
    // "$NAME" is no variable in a settings file, nor in the defaults in /etc.
    WriteText(SettingsPath(), "[MIDI]\n[MIDI/In]\nName=In $HOME\n[MIDI/Out]\nName=Out ${HOME}\n"
                              "WorkingDir=/banks/$HOME\n");
    Reopen();
    Tamlo::MIDI::CMIDISettings ports;
    ports.Load();
    EXPECT_EQ(ports.inputName, "In $HOME");
    EXPECT_EQ(ports.outputName, "Out ${HOME}");
    EXPECT_EQ(CApp::GetWorkingDir(), "/banks/$HOME");

    ports.inputName = "Sim $USER";
    ports.Save();
    EXPECT_NE(ReadText(SettingsPath()).find("Name=Sim $USER\n"), std::string::npos)
        << ReadText(SettingsPath());
    Reopen();
    ports.Load();
    EXPECT_EQ(ports.inputName, "Sim $USER");

    // The folder of a bank dialog is saved by the window as it was, and read
    // so by the next start.
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    const wxString folder = m_home / "banks$HOME";
    frame.GetEngine()->SetLastFolder(folder);
    Close();
    EXPECT_EQ(SavedWorkingDir(), folder);
}

TEST_F(Settings, BehindASymbolicLinkAreWrittenToItsTargetWithItsMode)
{
    const fs::path dotfiles = m_home.FsPath() / "dotfiles";
    const fs::path links = m_home.FsPath() / "links";
    fs::create_directories(dotfiles);
    fs::create_directories(links);
    struct Case
    {
        const char* what;
        fs::path link;   // what the settings file links to
        fs::path target; // where the settings really are
        int mode;        // of an existing target; -1: none yet
    };
    const Case cases[] = {
        {"a relative link", "../dotfiles/pellor.conf", dotfiles / "pellor.conf", 0640},
        {"a chain of links", links / "next", dotfiles / "read-only.conf", 0444},
        {"a link to a file not made yet", dotfiles / "new.conf", dotfiles / "new.conf", -1},
    };
    fs::create_symlink("../dotfiles/read-only.conf", links / "next");
    for (const Case& c : cases)
    {
        if (c.mode >= 0)
        {
            WriteText(c.target, "[MIDI]\n[MIDI/Out]\nName=Before\n");
            fs::permissions(c.target, fs::perms(c.mode));
        }
        fs::remove(SettingsPath());
        fs::create_symlink(c.link, SettingsPath());
        Reopen();
        wxConfigBase::Get()->Write("/MIDI/Out/Name", "After");
        EXPECT_TRUE(wxConfigBase::Get()->Flush()) << c.what;

        EXPECT_TRUE(fs::is_symlink(SettingsPath())) << c.what;
        EXPECT_EQ(fs::read_symlink(SettingsPath()), c.link) << c.what;
        EXPECT_NE(ReadText(c.target).find("Name=After\n"), std::string::npos) << c.what;
        struct stat status = {};
        ASSERT_EQ(stat(c.target.c_str(), &status), 0) << c.what;
        if (c.mode >= 0)
        {
            EXPECT_EQ(status.st_mode & 07777, static_cast<unsigned>(c.mode)) << c.what;
        }
        Reopen();
        EXPECT_EQ(wxConfigBase::Get()->Read("/MIDI/Out/Name"), "After") << c.what;
    }
    // Nothing was left beside the links or the files.
    EXPECT_EQ(Entries(ConfigFolder()), std::set<std::string>{"Pellor Manager.conf"});
    EXPECT_EQ(Entries(dotfiles),
              (std::set<std::string>{"new.conf", "pellor.conf", "read-only.conf"}));
}

// A save writes only a regular file, or a new one in an existing folder, at
// the end of the links: a link into a folder on a disk that is not there, a
// loop of links or a FIFO stays what it is; so does a file when the new text
// is larger than the process may write (a file-size limit, EFBIG).
TEST_F(Settings, ThatCannotBeWrittenStayAsTheyAreAndTheFailureIsToldOnce)
{
    struct Case
    {
        const char* what;
        std::function<void()> make; // what stands at the settings path
        wxString reason;
        rlim_t fileSize; // the largest file the saves may write
    };
    const fs::path unplugged = m_home.FsPath() / "unplugged/dotfiles/pellor.conf";
    const Case cases[] = {
        {"a link into a missing folder", [&] { fs::create_symlink(unplugged, SettingsPath()); },
         wxSysErrorMsgStr(ENOENT), RLIM_INFINITY},
        {"a loop of links",
         [&]
         {
             fs::create_symlink("loop", SettingsPath());
             fs::create_symlink("Pellor Manager.conf", ConfigFolder() / "loop");
         },
         wxSysErrorMsgStr(ELOOP), RLIM_INFINITY},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(SettingsPath().c_str(), 0600), 0); },
         "not a regular file", RLIM_INFINITY},
        {"a file-size limit",
         [&] { WriteText(SettingsPath(), "[MIDI]\n[MIDI/Out]\nName=Before\n"); },
         wxSysErrorMsgStr(EFBIG), 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The last case's settings go while what they failed on still stands.
        delete wxConfigBase::Set(nullptr);
        fs::remove(SettingsPath());
        fs::remove(ConfigFolder() / "loop");
        c.make();
        const auto before = Entries(ConfigFolder());
        const std::string standing = Standing(SettingsPath());
        {
            // Reading does not wait for a writer of the FIFO.
            const TestSupport::FifoWriter writer(TestSupport::ToWx(SettingsPath()));
            Reopen();
            EXPECT_FALSE(writer.Opened());
        }
        auto& file = dynamic_cast<Tamlo::CSettingsFile&>(*wxConfigBase::Get());
        {
            const TestSupport::FileSizeLimit limit(c.fileSize);
            file.Write("/MIDI/Out/Name", "After");
            EXPECT_FALSE(file.Flush());
            EXPECT_EQ(file.TakeSaveFailure(), CouldNotSave(SettingsPath(), c.reason));
            file.Write("/MIDI/Out/Name", "Again");
            EXPECT_FALSE(file.Flush());
            EXPECT_EQ(file.TakeSaveFailure(), "");
        }
        EXPECT_EQ(Entries(ConfigFolder()), before);
        EXPECT_EQ(Standing(SettingsPath()), standing);
    }
    EXPECT_FALSE(fs::exists(m_home.FsPath() / "unplugged"));
    fs::remove(ConfigFolder() / "loop");
}

// A save that put the file in place but could not confirm that it is on disk
// is told once: the same text is not saved again. A failure nobody took is
// not told after a save that worked.
TEST_F(Settings, UnconfirmedSaveIsToldOnceAndAFailureGoesWithTheNextSave)
{
    auto& file = dynamic_cast<Tamlo::CSettingsFile&>(*wxConfigBase::Get());
    {
        using Tamlo::FS::CReplacementFile;
        const TestSupport::ScopedOverride<&CReplacementFile::OverrideSyncFailures> unconfirmed(
            CReplacementFile::SyncFailures{0, EIO});
        file.Write("/MIDI/Out/Name", "Unconfirmed");
        EXPECT_FALSE(file.Flush());
        EXPECT_EQ(file.TakeSaveFailure(),
                  "Pellor Manager saved its settings to \"" + TestSupport::ToWx(SettingsPath()) +
                      "\", but the system could not confirm that they are on disk: " +
                      wxSysErrorMsgStr(EIO) + ".");
        EXPECT_TRUE(file.Flush());
        EXPECT_EQ(file.TakeSaveFailure(), "");
    }
    EXPECT_NE(ReadText(SettingsPath()).find("Name=Unconfirmed\n"), std::string::npos);

    Reopen();
    auto& next = dynamic_cast<Tamlo::CSettingsFile&>(*wxConfigBase::Get());
    {
        const TestSupport::FileSizeLimit limit(8);
        next.Write("/MIDI/Out/Name", "Too long for the limit");
        EXPECT_FALSE(next.Flush());
    }
    next.Write("/MIDI/Out/Name", "Fits");
    EXPECT_TRUE(next.Flush());
    EXPECT_EQ(next.TakeSaveFailure(), "");
}

namespace
{
// A settings file that stood but could not be read at start holds settings
// that nobody has seen: no save of that run replaces it, its destructor's
// neither.
void ExpectNeverReplaced(const fs::path& path, const wxString& defaults, int readError)
{
    wxLogNull quiet; // the toolkit's own warning
    Tamlo::CSettingsFile file("Pellor Manager", "Orvane", TestSupport::ToWx(path), defaults);
    file.Write("/MIDI/Out/Name", "Lost");
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.TakeSaveFailure(), CouldNotSave(path, "it could not be read at start (" +
                                                             wxSysErrorMsgStr(readError) + ")"));
    file.Write("/MIDI/In/Name", "Lost too");
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.TakeSaveFailure(), "");
}
} // namespace

TEST(SettingsFile, ThatCouldNotBeReadAtStartIsNeverReplaced)
{
    // Root reads any file; the file's own user may not read it here.
    TestSupport::RunUnprivileged(
        [](const wxString& folder)
        {
            const fs::path path = fs::path(folder.utf8_string()) / "Pellor Manager.conf";
            const std::string kept = "[MIDI]\n[MIDI/Out]\nName=Kept\n";
            WriteText(path, kept);
            fs::permissions(path, fs::perms::none);
            ExpectNeverReplaced(path, folder + "/defaults.conf", EACCES);
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(ReadText(path), kept);
            EXPECT_EQ(Entries(folder.utf8_string()), std::set<std::string>{"Pellor Manager.conf"});
        });

    // A regular file that opens, for root too, and then fails to read: the
    // first page of this process's memory is never mapped.
    const fs::path memory = "/proc/self/mem";
    struct stat status = {};
    ASSERT_EQ(stat(memory.c_str(), &status), 0);
    ASSERT_TRUE(S_ISREG(status.st_mode));
    {
        const Tamlo::FS::CFileDescriptor file(open(memory.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(file.IsOpen()) << std::strerror(errno);
        char byte = 0;
        ASSERT_EQ(read(file.Get(), &byte, 1), -1);
        ASSERT_EQ(errno, EIO);
    }
    const TestSupport::TempFolder folder;
    ExpectNeverReplaced(memory, folder / "defaults.conf", EIO);
}

TEST_F(Settings, ThatCannotBeSavedAtCloseAreToldInABoxOverTheWindow)
{
    struct Case
    {
        const char* what;
        bool folderInPlace; // else a file that cannot be replaced
    };
    for (const Case& c : {Case{"a folder in place of the file", true},
                          Case{"a file that cannot be replaced", false}})
    {
        fs::remove_all(SettingsPath());
        int reason = EISDIR;
        std::unique_ptr<TestSupport::UndeletableFile> undeletable;
        if (c.folderInPlace)
        {
            fs::create_directory(SettingsPath());
        }
        else
        {
            WriteText(SettingsPath(), "");
            undeletable =
                std::make_unique<TestSupport::UndeletableFile>(TestSupport::ToWx(SettingsPath()));
            if (!undeletable->Active())
                continue; // neither a read-only folder nor an immutable file here
            reason = undeletable->Error();
        }
        Reopen();
        StartInstrument({"--instant"}); // its port choice cannot be saved either
        CFrmMain& frame = OpenConnected();

        DialogAnswers user;
        user.Answer(wxID_OK,
                    [&](wxDialog& box)
                    {
                        EXPECT_EQ(box.GetParent(), &frame);
                        EXPECT_TRUE(frame.IsShown());
                        EXPECT_EQ(box.GetTitle(), "Pellor Manager");
                        const wxString text = dynamic_cast<wxMessageDialog&>(box).GetMessage();
                        EXPECT_TRUE(text.Contains("\"" + TestSupport::ToWx(SettingsPath()) +
                                                  "\": " + wxSysErrorMsgStr(reason)))
                            << text;
                    });
        Close();
        EXPECT_TRUE(user.AllUsed()) << c.what;
        // The last save, when the program ends, is silent (no box is left to
        // answer), and no copy is left behind.
        delete wxConfigBase::Set(nullptr);
        EXPECT_EQ(Entries(ConfigFolder()), std::set<std::string>{"Pellor Manager.conf"}) << c.what;
    }
}

TEST_F(Settings, ThatCannotBeSavedAreToldOnceARun)
{
    fs::create_directory(SettingsPath());
    Reopen();
    {
        // The port choice is told as the port dialog ends, while start-up
        // goes on; the close says nothing more.
        DialogAnswers user;
        user.Then(TestSupport::EndWith(wxID_OK))
            .Answer(wxID_OK, [](wxDialog& box) { EXPECT_EQ(box.GetTitle(), "Pellor Manager"); });
        Open();
        EXPECT_TRUE(user.AllUsed());
        Close();
    }
    EXPECT_EQ(Entries(ConfigFolder()), std::set<std::string>{"Pellor Manager.conf"});
}

TEST_F(Settings, ThatCannotBeSavedAtASignalAreToldOnStandardError)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    fs::remove(SettingsPath());
    fs::create_directory(SettingsPath());

    DialogAnswers none; // no box may open
    testing::internal::CaptureStderr();
    frame.CloseOnSignal();
    m_frame = nullptr;
    TestSupport::RunEventLoopFor(50);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("could not save its settings to \"" + SettingsPath().string() +
                        "\": Is a directory"),
              std::string::npos)
        << told;
}
