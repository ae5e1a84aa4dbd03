// The main window's bank commands, About and dropped files, in-process
// against the simulator program.
#include "MainWindow.h"

#include "app/CDropTarget.h"
#include "app/CFrmMain.h"
#include "app/IEngine.h"
#include "app/StartFolder.h"
#include "engine/CEngine.h"
#include "engine/CManager.h"

#include "dialog_answer.h"
#include "event_loop.h"
#include "scoped_override.h"
#include "wx_print.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>

using TestSupport::DialogAnswers;
using TestSupport::RunEventLoopUntil;

namespace
{
// A check that the dialog has this title.
DialogAnswers::Check Titled(const wxString& title)
{
    // The check compares the title only; the title is copied into the lambda, so it outlives the
    // caller's argument.
    return [title](wxDialog& dialog) { EXPECT_EQ(dialog.GetTitle(), title); };
}

// A check of a message box's caption and text.
DialogAnswers::Check MessageBox(const wxString& caption, const wxString& text)
{
    return [caption, text](wxDialog& dialog)
    {
        // Any dialog that is not a wxMessageDialog fails the check, and the failure names the
        // dialog's class so the wrong dialog can be found.
        auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
        ASSERT_NE(box, nullptr) << dialog.GetClassInfo()->GetClassName();
        EXPECT_EQ(box->GetTitle(), caption);
        EXPECT_EQ(box->GetMessage(), text);
    };
}

// The programs of one bank in the simulator's memory file: slot -> line rest.
std::map<int, std::string> BankInMemory(const wxString& path, const std::string& type, int bank)
{
    // Each line reads kind, bank and slot, then the rest; lines whose first three fields do not
    // parse, or that are of another kind or bank, are skipped.
    std::map<int, std::string> programs;
    std::ifstream in(path.fn_str());
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string kind, rest;
        int lineBank = -1, slot = -1;
        if (fields >> kind >> lineBank >> slot && kind == type && lineBank == bank)
        {
            // The rest keeps the space before it. A slot that appears on two lines keeps the later
            // one.
            std::getline(fields, rest);
            programs[slot] = rest;
        }
    }
    return programs;
}

class Commands : public MainWindow
{
protected:
    // Gets a bank through the manager, as the get dialog would start it.
    void GetBank(CFrmMain& frame, int type, int bank, const wxString& archive)
    {
        // The request goes straight to the manager, without the dialog; the window stays busy
        // until the transfer ends, so waiting for it not to be busy waits for the whole get, up to
        // 20000 ms.
        frame.GetEngine()->GetManager()->GetBank(type, bank, archive);
        ASSERT_TRUE(RunEventLoopUntil([&] { return !frame.IsBusy(); }, 20000));
    }
};
} // namespace

TEST_F(Commands, ButtonsMenuItemsAndAcceleratorsOpenTheirDialogs)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();

    // Each row is a button, its menu item and the title of the dialog both must open; the first
    // two rows are the kit bank's get and send, the last two the drum bank's.
    const std::tuple<const char*, const char*, const char*> roles[] = {
        {"ID_TOOL_PERF_BANK_UPLOAD", "ID_MENUITEM_PERF_BANK_UPLOAD", "Get Pellor Kit Bank"},
        {"ID_TOOL_PERF_BANK_DOWNLOAD", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "Send Pellor Kit Bank"},
        {"ID_TOOL_PATCH_BANK_UPLOAD", "ID_MENUITEM_PATCH_BANK_UPLOAD", "Get Pellor Drum Bank"},
        {"ID_TOOL_PATCH_BANK_DOWNLOAD", "ID_MENUITEM_PATCH_BANK_DOWNLOAD", "Send Pellor Drum Bank"},
    };
    for (const auto& [button, menuItem, title] : roles)
    {
        DialogAnswers user;
        // Two cancelling answers per row, one for the button's dialog and one for the menu item's;
        // a count of 2 shows each opened its dialog once.
        user.Answer(wxID_CANCEL, Titled(title)).Answer(wxID_CANCEL, Titled(title));
        TestSupport::Click(&Control<wxButton>(frame, button));
        frame.ProcessCommand(XRCID(menuItem));
        EXPECT_EQ(user.Shown(), 2) << title;
    }

    // Ctrl+Shift+G is expected to open the kit bank's get dialog, and Ctrl+G the drum bank's.
    const std::pair<int, const char*> accelerators[] = {
        {wxMOD_CONTROL | wxMOD_SHIFT, "Get Pellor Kit Bank"},
        {wxMOD_CONTROL, "Get Pellor Drum Bank"},
    };
    for (const auto& [modifiers, title] : accelerators)
    {
        DialogAnswers user;
        user.Answer(wxID_CANCEL, Titled(title));
        wxUIActionSimulator keys;
        // Simulated keys go to whichever window has focus, so the frame is raised and focused
        // first.
        frame.Raise();
        frame.SetFocus();
        keys.Char('G', modifiers);
        // The key press is handled through the event loop, so the test waits up to 3000 ms for the
        // dialog instead of checking at once.
        EXPECT_TRUE(RunEventLoopUntil([&] { return user.Shown() == 1; }, 3000)) << title;
    }
    DialogAnswers user;
    user.Answer(wxID_CANCEL, Titled("Send Pellor Kit Bank"))
        .Answer(wxID_CANCEL, Titled("Send Pellor Drum Bank"));
    wxUIActionSimulator keys;
    // Ctrl+Shift+S and Ctrl+S are sent one after the other; both send dialogs must have been shown
    // within 3000 ms.
    keys.Char('S', wxMOD_CONTROL | wxMOD_SHIFT);
    keys.Char('S', wxMOD_CONTROL);
    EXPECT_TRUE(RunEventLoopUntil([&] { return user.Shown() == 2; }, 3000));

    // Cancelled dialogs change nothing the next one starts from.
    EXPECT_EQ(frame.GetEngine()->GetLastBank(), 0);
    EXPECT_FALSE(frame.IsBusy());
}

TEST_F(Commands, GetKitBankCRemembersTheFolderAndBankForEveryDialog)
{
    // The simulator starts with kit bank 2 filled, the bank whose index the dialog chooses below.
    StartInstrument({"--instant", "--fill", "kit:2"});
    CFrmMain& frame = OpenConnected();
    const wxString archive = m_home / "banks/Kit C.qvx_kitbank";
    wxFileName::Mkdir(m_home / "banks");

    DialogAnswers user;
    user.Then(
            [](wxDialog& dialog)
            {
                // Selection 2 is the third bank, C in the test's name; clicking Get then opens the
                // file dialog, which is answered with the archive path.
                Control<wxComboBox>(dialog, "ID_COMBOBOX_BANK").SetSelection(2);
                TestSupport::Click(&Control<wxButton>(dialog, "ID_BUTTON_UPLOAD"));
            })
        .Answer(wxID_OK, TestSupport::OnFiles([&](wxFileDialog& files)
                                              { TestSupport::ChooseFile(files, archive); }));
    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_PERF_BANK_UPLOAD"));
    // One EndTransfer in the log marks the end of the get; by then the status must tell of 50 kits
    // stored, and the archive must exist at the chosen path.
    ASSERT_TRUE(RunEventLoopUntil([&] { return CountLog("EndTransfer") == 1; }, 20000));
    EXPECT_EQ(CountLog("SetStatus\t50 Kits stored in bank archive."), 1);
    EXPECT_TRUE(wxFileName::FileExists(archive));
    // Both the folder and the bank come from the confirmed get: the archive's folder, and bank 2.
    EXPECT_EQ(frame.GetEngine()->GetLastFolder(), m_home / "banks");
    EXPECT_EQ(frame.GetEngine()->GetLastBank(), 2);

    // The next dialog of the other type starts there too.
    DialogAnswers next;
    // The drum send dialog is of the other type and the other direction, yet it also opens on bank
    // 2.
    next.Answer(wxID_CANCEL, [&](wxDialog& dialog)
                { EXPECT_EQ(Control<wxComboBox>(dialog, "ID_COMBOBOX_BANK").GetSelection(), 2); });
    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_PATCH_BANK_DOWNLOAD"));
    EXPECT_EQ(next.Shown(), 1);
}

// Without a remembered folder the file dialogs would start wherever the
// program was started from.
TEST_F(Commands, FileDialogsStartInTheRememberedFolderElseTheDocumentsFolder)
{
    StartInstrument({"--instant"});
    const wxString documents = m_home / "Documents";
    const wxString banks = m_home / "banks";
    const wxString gone = m_home / "gone";
    wxFileName::Mkdir(documents);
    wxFileName::Mkdir(banks);
    // Each case sets the documents folder the program is told of, the folder remembered in the
    // port settings' group and one written at the settings' root, and names the folder both file
    // dialogs must open in.
    struct Case
    {
        const char* what;
        wxString documents; // as the user's folder settings name it
        wxString remembered;
        wxString atRoot; // "WorkingDir" put at the settings' root by hand
        wxString expected;
    };
    // For example, in "a remembered folder that is gone" both stored folders name a folder that
    // was never made, so both dialogs fall back to the documents folder; with no documents folder
    // either, the home folder is used.
    const Case cases[] = {
        {"nothing remembered", documents, "", "", documents},
        {"no documents folder", gone, "", "", wxGetHomeDir()},
        {"a remembered folder", documents, banks, "", banks},
        // The start folder is looked up before the port settings choose
        // their group: at the root.
        {"a remembered folder that is gone", documents, gone, gone, documents},
        {"a folder at the root only", documents, "", banks, banks},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The override holds only for this case; it is put back when the loop's body ends.
        TestSupport::ScopedOverride<&OverrideDocumentsFolder> userFolders(c.documents);
        wxConfigBase& settings = *wxConfigBase::Get();
        settings.Write("/MIDI/Out/WorkingDir", c.remembered);
        settings.Write("/WorkingDir", c.atRoot);
        settings.SetPath("/"); // where the program's settings start
        // Each case opens a fresh connected window, which reads the settings just written.
        CFrmMain& frame = OpenConnected();

        // The marker stays if a file dialog never opens, so the comparison below fails with a
        // readable value.
        wxString getStart = "<not shown>";
        wxString sendStart = "<not shown>";
        DialogAnswers user;
        // The get dialog's Get button opens its file dialog, which is cancelled once its start
        // folder is read; the send dialog's Select File does the same, and the send dialog is then
        // ended with 1.
        user.Then([](wxDialog& get)
                  { TestSupport::Click(&Control<wxButton>(get, "ID_BUTTON_UPLOAD")); })
            .Answer(wxID_CANCEL, TestSupport::OnFiles([&](wxFileDialog& files)
                                                      { getStart = files.GetDirectory(); }))
            .Then(
                [](wxDialog& send)
                {
                    TestSupport::Click(&Control<wxButton>(send, "ID_BUTTON_SELECT_FILE"));
                    send.EndModal(1);
                })
            .Answer(wxID_CANCEL, TestSupport::OnFiles([&](wxFileDialog& files)
                                                      { sendStart = files.GetDirectory(); }));
        frame.ProcessCommand(XRCID("ID_MENUITEM_PERF_BANK_UPLOAD"));
        frame.ProcessCommand(XRCID("ID_MENUITEM_PATCH_BANK_DOWNLOAD"));
        EXPECT_EQ(getStart, c.expected);
        EXPECT_EQ(sendStart, c.expected);

        // Where a dialog started is not remembered: only a chosen file is.
        Close();
        // After closing, the saved folder equals what the port group held before the case: empty
        // where nothing was remembered, the banks folder where it was.
        EXPECT_EQ(SavedWorkingDir(), c.remembered);
    }
}

// The get dialog's file dialog confirmed with a path the toolkit cannot hand
// on as text (see CDialogBase::BrowseFile): the status says why, and no
// request goes out.
TEST_F(Commands, AFolderNameThatIsNotUtf8ChosenForAGetIsRefusedWithItsReason)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    // Neither 0xE9 byte is followed by a continuation byte, so the name is not valid UTF-8; mkdir
    // makes the folder from the raw bytes.
    const std::string folder = std::string(m_home.Path().fn_str()) + "/Kits \xE9t\xE9"; // Latin-1
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    // The last folder is set beforehand, so the final check shows that the refused choice did not
    // replace it.
    frame.GetEngine()->SetLastFolder(m_home.Path());
    const wxString text = "Get Bank failed: The name of the chosen file or of a folder above it "
                          "is not valid UTF-8";
    DialogAnswers user;
    user.Then([](wxDialog& get)
              { TestSupport::Click(&Control<wxButton>(get, "ID_BUTTON_UPLOAD")); })
        .Answer(wxID_OK, TestSupport::OnFiles(
                             [&](wxFileDialog& files) {
                                 // The file is chosen inside the folder named by its raw bytes; a
                                 // message box with the refusal text must follow, and it is
                                 // confirmed with OK.
                                 TestSupport::ChooseNativeFile(files, folder, "Kit A.qvx_kitbank");
                             }))
        .Answer(wxID_OK, MessageBox("Get Bank", text));
    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_PERF_BANK_UPLOAD"));
    EXPECT_TRUE(user.AllUsed());
    EXPECT_EQ(CountLog("SetStatus\t" + text.utf8_string()), 1);
    // No BeginTransfer is logged: the refusal comes before any request.
    EXPECT_EQ(CountLog("BeginTransfer"), 0);
    EXPECT_EQ(frame.GetEngine()->GetLastFolder(), m_home.Path());
}

// From a folder named in Latin-1: a drop gives the path's bytes to the
// toolkit, which keeps those that are no UTF-8 as characters of a private
// range and gives them back at the file system, so the get writes there too.
TEST_F(Commands, ADroppedDrumArchiveOpensTheSendDialogWithItAndIsSent)
{
    const wxString memory = m_home / "sim.mem";
    StartInstrument({"--instant", "--memory", memory.ToStdString(), "--fill", "drum:0:200"});
    CFrmMain& frame = OpenConnected();
    const std::string folder = std::string(m_home.Path().fn_str()) + "/Drums \xE9t\xE9";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    // The path is converted from the raw bytes with the file-name converter, as a drop hands it
    // over.
    const wxString archive((folder + "/U1.qvx_drumbank").c_str(), *wxConvFileName);
    // Bank 0 is first got into that archive, so the drop below has a real archive to send.
    GetBank(frame, 1, 0, archive);
    struct stat written;
    // stat on the raw bytes shows that the file was written under the Latin-1 name itself.
    ASSERT_EQ(0, stat((folder + "/U1.qvx_drumbank").c_str(), &written));

    DialogAnswers user;
    user.Then(
        [&](wxDialog& dialog)
        {
            EXPECT_EQ(dialog.GetTitle(), "Send Pellor Drum Bank");
            EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STATIC_FILE").GetLabel(),
                      "U1.qvx_drumbank");
            // Index 5 is the sixth bank; the status below names it Bank U6.
            Control<wxComboBox>(dialog, "ID_COMBOBOX_BANK").SetSelection(5);
            TestSupport::Click(&Control<wxButton>(dialog, "ID_BUTTON_DOWNLOAD"));
        });
    CDropTarget drop(frame);
    wxArrayString files;
    files.Add(archive);
    EXPECT_TRUE(drop.OnDropFiles(0, 0, files));
    EXPECT_EQ(user.Shown(), 1);
    // Two EndTransfers: one for the get above and one for this send.
    ASSERT_TRUE(RunEventLoopUntil([&] { return CountLog("EndTransfer") == 2; }, 20000));
    EXPECT_EQ(CountLog("SetStatus\t50 Drums sent to Bank U6."), 1);

    m_simulator->Stop(); // writes its memory file
    // After Stop, bank 5 in the memory file must hold 50 programs that match, slot by slot, those
    // of bank 0, which the archive was got from.
    const auto sent = BankInMemory(memory, "drum", 5);
    EXPECT_EQ(sent.size(), 50u);
    EXPECT_EQ(sent, BankInMemory(memory, "drum", 0));
}

TEST_F(Commands, DroppedFilesThatAreNoBankArchiveOrComeAtTheWrongTime)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    CDropTarget drop(frame);

    // Extensions are matched exactly as written: upper case is refused like any other unknown
    // extension, and a name without a dot is reported with an empty extension.
    const std::pair<const char*, const char*> refused[] = {
        {"bank.QVX_KITBANK", "Unrecognized file extension: QVX_KITBANK"},
        {"bank", "Unrecognized file extension: "},
        {"bank.zip", "Unrecognized file extension: zip"},
    };
    for (const auto& [name, text] : refused)
    {
        DialogAnswers user;
        // Each refusal shows one message box with this caption and text, and the drop still
        // returns true.
        user.Answer(wxID_OK, MessageBox("Download Failed", text));
        wxArrayString files;
        files.Add(m_home / name);
        EXPECT_TRUE(drop.OnDropFiles(0, 0, files));
        EXPECT_EQ(user.Shown(), 1) << name;
    }

    // A drop of two files, or of none, is not taken at all: OnDropFiles returns false and no
    // dialog opens.
    DialogAnswers none; // any dialog fails the test
    wxArrayString two;
    two.Add(m_home / "a.qvx_kitbank");
    two.Add(m_home / "b.qvx_kitbank");
    EXPECT_FALSE(drop.OnDropFiles(0, 0, two));
    EXPECT_FALSE(drop.OnDropFiles(0, 0, wxArrayString()));

    wxArrayString one;
    one.Add(m_home / "a.qvx_kitbank");
    // The transfer state is set through the frame's IProgress side, with no real transfer running.
    static_cast<IProgress&>(frame).BeginTransfer();
    EXPECT_TRUE(drop.OnDropFiles(0, 0, one)); // taken, and ignored while busy
    static_cast<IProgress&>(frame).EndTransfer();
    static_cast<IProgress&>(frame).SetConnected(false);
    EXPECT_TRUE(drop.OnDropFiles(0, 0, one)); // and while disconnected
    // No dialog was shown across all four of these drops.
    EXPECT_EQ(none.Shown(), 0);
}

TEST_F(Commands, AboutShowsNameVersionAndBuild)
{
    DialogAnswers user;
    user.Then(TestSupport::EndWith(wxID_CANCEL)); // the MIDI port dialog at start
    // Without remembered ports the window asks for them at start, so the About box is the second
    // dialog shown.
    CFrmMain& frame = Open();
    user.Answer(wxID_OK,
                [](wxDialog& dialog)
                {
                    auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->GetTitle(), "About Pellor Manager");
                    // Only the first line is compared as a whole: the name, the version and the
                    // build number.
                    EXPECT_EQ(box->GetMessage().BeforeFirst('\n'),
                              "Pellor Manager v1.28 build 86.");
                    // __DATE__ ends in the four-digit year, so the text must carry the year the
                    // test was built.
                    EXPECT_TRUE(box->GetMessage().Contains(wxString(__DATE__).Right(4)));
                });
    frame.ProcessCommand(wxID_ABOUT);
    EXPECT_EQ(user.Shown(), 2);
}
