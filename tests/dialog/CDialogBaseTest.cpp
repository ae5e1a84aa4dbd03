/*
 * Tests the behaviour the get and send bank dialogs share: titles and bank lists that follow
 * BankCounts, a remembered bank that does not fit, names that are not UTF-8, what Esc and the
 * close box return, Cancel clicks kept inside the dialog, and resources that lack the dialog. Each
 * modal run is scripted with TestSupport::DialogAnswers. Then queues an action on the shown
 * dialog, and each Answer replies to the next file dialog in order. MakeDialog picks the class
 * from the send flag. CapturedErrors collects the errors logged while it lives.
 */
#include "dialog/CDialogBase.h"
#include "dialog/CSendBankDialog.h"
#include "dialog/dialogbankdownload/CDialogBankDownload.h"
#include "dialog/dialogbankupload/CDialogBankUpload.h"

#include "BankDialogTest.h"
#include "dialog_answer.h"
#include "screenshot.h"
#include "wx_print.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
// A true send flag builds CDialogBankDownload, whose title reads "Send ..." in the cases below;
// false builds the "Get ..." CDialogBankUpload.
std::unique_ptr<wxDialog> MakeDialog(bool send, const BankInfo& info)
{
    if (send)
        return std::make_unique<CDialogBankDownload>(info);
    return std::make_unique<CDialogBankUpload>(info);
}

// Keeps the errors logged while it lives, with where they were logged.
class CapturedErrors : public wxLog
{
public:
    // The logger installs itself in the initializer and puts the previous target back on
    // destruction, so nested captures must end in reverse order.
    CapturedErrors() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CapturedErrors() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<wxString> texts;
    std::vector<wxString> places;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override
    {
        // Messages below error level are dropped here and not passed on to the previous target.
        if (level != wxLOG_Error)
            return;
        texts.push_back(text);
        // Each place is "file function", so a test can tell which source logged the text.
        places.push_back(wxString(info.filename) + " " + info.func);
    }

private:
    wxLog* m_previous;
};
} // namespace

TEST_F(BankDialogTest, TitlesAndBankLists)
{
    const std::vector<wxString> kits{"Bank A", "Bank B", "Bank C", "Bank D",
                                     "Bank E", "Bank F", "Bank G", "Bank H"};
    // An old instrument's list: only the first four kit names, A to D.
    const std::vector<wxString> oldKits(kits.begin(), kits.begin() + 4);
    const std::vector<wxString> drums{"Bank U1", "Bank U2", "Bank U3", "Bank U4",
                                      "Bank U5", "Bank U6", "Bank U7", "Bank U8"};
    const struct
    {
        bool send;
        bool drum;
        int kitBanks;
        const char* title;
        // The items field refers to the vectors above, so the table is only valid inside this
        // test.
        const std::vector<wxString>& items;
    } cases[] = {
        {false, false, 8, "Get Pellor Kit Bank", kits},
        {false, true, 8, "Get Pellor Drum Bank", drums},
        {true, false, 8, "Send Pellor Kit Bank", kits},
        {true, true, 8, "Send Pellor Drum Bank", drums},
        // An old instrument: four kit banks, the drum banks as ever.
        {false, false, 4, "Get Pellor Kit Bank", oldKits},
        {true, false, 4, "Send Pellor Kit Bank", oldKits},
        {true, true, 4, "Send Pellor Drum Bank", drums},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(wxString::Format("%s, %d kit banks", c.title, c.kitBanks).utf8_string());
        // The count is set before the descriptor is built because descriptors copy the counts when
        // they are constructed, as BankInfoTest shows.
        BankCounts::Current().kitBanks = c.kitBanks;
        BankInfo info = c.drum ? BankInfo(DrumBankInfo()) : BankInfo(KitBankInfo());
        // Index 2 should come up selected: "Bank C" for kits and "Bank U3" for drums.
        info.selectedBank = 2;
        const std::unique_ptr<wxDialog> dialog = MakeDialog(c.send, info);
        EXPECT_EQ(c.title, dialog->GetTitle());
        EXPECT_EQ(m_frame, dialog->GetParent());
        // wxWS_EX_BLOCK_EVENTS stops command events at the dialog, which
        // CancelClickDoesNotReachTheMainWindow relies on.
        EXPECT_TRUE(dialog->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
        EXPECT_EQ(XRCID("ID_BUTTON_CANCEL"), dialog->GetEscapeId());
        // The minimum size equals the sizer's fitted size, so the dialog cannot shrink below its
        // contents.
        EXPECT_EQ(dialog->GetSizer()->ComputeFittingWindowSize(dialog.get()), dialog->GetMinSize());
        wxComboBox* const banks = Control<wxComboBox>(*dialog, "ID_COMBOBOX_BANK");
        EXPECT_EQ(c.items, Items(banks));
        EXPECT_EQ(2, banks->GetSelection());
        EXPECT_FALSE(Control<wxComboBox>(*dialog, "ID_COMBOBOX_PROGRAM")->IsShown());
        EXPECT_FALSE(Control<wxStaticText>(*dialog, "ID_STATIC_PROGRAM")->IsShown());
    }
}

// The remembered bank is shared by the kit and the drum dialogs, and an old
// instrument has 4 kit banks but 8 drum banks.
TEST_F(BankDialogTest, RememberedBankBeyondTheKitBanksFallsBackToTheFirst)
{
    // Four kit banks, while the drum banks stay at eight.
    BankCounts::Current().kitBanks = 4;
    CSendBankDialog send;
    DrumBankInfo drums;
    drums.presetFile = MakeFile("Bank U6.qvx_drumbank");
    ISendBankDialog::BankChoice drumChoice;
    {
        TestSupport::DialogAnswers user;
        user.Then(
            [](wxDialog& dialog)
            {
                // Index 5 is "Bank U6": valid for drums, but past the last of the four kit banks.
                Control<wxComboBox>(dialog, "ID_COMBOBOX_BANK")->SetSelection(5);
                Press(dialog, "ID_BUTTON_DOWNLOAD");
            });
        // Choose shows the dialog modally, and the queued script runs inside that modal loop.
        ASSERT_TRUE(send.Choose(drums, drumChoice));
    }
    ASSERT_EQ(5, drumChoice.bank);

    KitBankInfo kits;
    // The drum choice of 5 becomes the remembered kit bank, although only 0 to 3 exist.
    kits.selectedBank = drumChoice.bank;
    kits.presetFile = MakeFile("Bank A.qvx_kitbank");
    ISendBankDialog::BankChoice kitChoice;
    // Starting from -7 shows that Choose writes the bank and does not just leave the old value.
    kitChoice.bank = -7;
    {
        TestSupport::DialogAnswers user;
        user.Then(
            [](wxDialog& dialog)
            {
                EXPECT_EQ("Bank A",
                          Control<wxComboBox>(dialog, "ID_COMBOBOX_BANK")->GetStringSelection());
                Press(dialog, "ID_BUTTON_DOWNLOAD");
            });
        ASSERT_TRUE(send.Choose(kits, kitChoice));
    }
    EXPECT_EQ(0, kitChoice.bank);

    // The get dialog names the file after the first bank too.
    kits.presetFile.clear();
    // With no preset file, the get dialog asks for a file to save to and suggests a name built
    // from the selected bank.
    CDialogBankUpload get(kits);
    TestSupport::DialogAnswers user;
    user.Then([](wxDialog& dialog) { Press(dialog, "ID_BUTTON_UPLOAD"); })
        .Answer(wxID_OK, TestSupport::OnFiles(
                             [this](wxFileDialog& files)
                             {
                                 // The suggested name is the bank name alone, with no extension.
                                 EXPECT_EQ("Bank A", files.GetFilename());
                                 TestSupport::ChooseFile(files, m_folder / "Bank A.qvx_kitbank");
                             }));
    // A finished get ends with 0; the cancelling tests end with 1.
    EXPECT_EQ(0, get.ShowModal());
    EXPECT_TRUE(user.AllUsed());
    EXPECT_EQ(0, get.GetSelectedBank());

    // Cases: 4 is the first index past four kit banks, 7 is the last drum index, and -1 is
    // negative; every one falls back to bank 0 in both dialogs.
    for (int remembered : {4, 7, -1})
    {
        kits.selectedBank = remembered;
        EXPECT_EQ(0, CDialogBankUpload(kits).GetSelectedBank()) << remembered;
        EXPECT_EQ(0, CDialogBankDownload(kits).GetSelectedBank()) << remembered;
    }
}

// GTK's chooser holds the chosen path as the file system's bytes, and the
// toolkit hands on only valid UTF-8: a folder named in Latin-1 comes back as
// no name at all. Nothing of such a choice is taken as the file or the folder,
// and the get dialog ends as one that gave no file.
TEST_F(BankDialogTest, ANameThatIsNotUtf8IsLostAndSaidSo)
{
    // The folder name is built as raw bytes and made with POSIX mkdir, so no wx conversion touches
    // it.
    const std::string folder = m_folder.FsPath().string() + "/Kits \xE9t\xE9"; // Latin-1
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    std::ofstream(folder + "/Bank A.qvx_kitbank").close();
    // One chooser action serves both dialogs and both OK answers of the send script.
    const auto chooseIt = TestSupport::OnFiles(
        [&](wxFileDialog& files)
        { TestSupport::ChooseNativeFile(files, folder, "Bank A.qvx_kitbank"); });
    for (const bool send : {false, true})
    {
        SCOPED_TRACE(send ? "send" : "get");
        KitBankInfo info;
        info.defaultFolder = m_folder.Path();
        const std::unique_ptr<wxDialog> dialog = MakeDialog(send, info);
        const CDialogBase& choice = dynamic_cast<const CDialogBase&>(*dialog);
        TestSupport::DialogAnswers user;
        // In the send script, the first chosen name comes back lost: the label says so and Send is
        // disabled. The cancelled second file dialog resets the label to "No file selected". The
        // third choice is lost again, and then Cancel ends the dialog. The answers are used in the
        // order OK, CANCEL, OK.
        if (send)
            user.Then(
                    [](wxDialog& shown)
                    {
                        Press(shown, "ID_BUTTON_SELECT_FILE");
                        EXPECT_EQ("Name not valid UTF-8", FileLabel(shown));
                        EXPECT_FALSE(Control<wxButton>(shown, "ID_BUTTON_DOWNLOAD")->IsEnabled());
                        Press(shown, "ID_BUTTON_SELECT_FILE");
                        EXPECT_EQ("No file selected", FileLabel(shown));
                        Press(shown, "ID_BUTTON_SELECT_FILE");
                        Press(shown, "ID_BUTTON_CANCEL");
                    })
                .Answer(wxID_OK, chooseIt)
                .Answer(wxID_CANCEL)
                .Answer(wxID_OK, chooseIt);
        else
            user.Then([](wxDialog& shown) { Press(shown, "ID_BUTTON_UPLOAD"); })
                .Answer(wxID_OK, chooseIt);
        // The send dialog ends with 1 from its Cancel button; the get dialog ends with its own
        // kNoFile code.
        EXPECT_EQ(send ? 1 : int(CDialogBankUpload::kNoFile), dialog->ShowModal());
        EXPECT_TRUE(user.AllUsed());
        EXPECT_TRUE(choice.IsNameLost());
        // After a lost name the file stays empty and the folder stays the default, not the
        // unreadable folder.
        EXPECT_EQ("", choice.GetFile());
        EXPECT_EQ(m_folder.Path(), choice.GetFolder());
    }
}

TEST_F(BankDialogTest, EscAndTheCloseBoxEndWithOne)
{
    for (bool send : {false, true})
        for (bool escape : {true, false})
        {
            SCOPED_TRACE(
                wxString::Format("%s, %s", send ? "send" : "get", escape ? "Esc" : "close box")
                    .utf8_string());
            KitBankInfo info;
            info.presetFile = MakeFile("Bank A.qvx_kitbank");
            const std::unique_ptr<wxDialog> dialog = MakeDialog(send, info);
            TestSupport::DialogAnswers user;
            user.Then(
                [escape](wxDialog& shown)
                {
                    // Esc maps to the escape id, which TitlesAndBankLists checks is the Cancel
                    // button's.
                    if (escape)
                        TestSupport::PressKey(&shown, WXK_ESCAPE);
                    else
                        shown.Close(); // what the close box sends
                });
            // Esc and the close box both end with 1, as Cancel does.
            EXPECT_EQ(1, dialog->ShowModal());
        }
}

// The dialogs' Cancel buttons have the id of the main window's Cancel button,
// which cancels a transfer.
TEST_F(BankDialogTest, CancelClickDoesNotReachTheMainWindow)
{
    int mainWindowCancels = 0;
    // This handler counts every button event with the Cancel id that reaches the frame, including
    // one that bubbles up from a dialog.
    m_frame->Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { ++mainWindowCancels; }, XRCID("ID_BUTTON_CANCEL"));
    wxButton* const ownCancel = new wxButton(m_frame, XRCID("ID_BUTTON_CANCEL"), "Cancel");
    Press(*m_frame, "ID_BUTTON_CANCEL");
    // The frame's own button raises the count to 1, which shows the binding works before the
    // dialogs are tried.
    ASSERT_EQ(1, mainWindowCancels); // the handler hears its own button
    ownCancel->Hide();

    for (bool send : {false, true})
    {
        const std::unique_ptr<wxDialog> dialog = MakeDialog(send, DrumBankInfo());
        TestSupport::DialogAnswers user;
        user.Then([](wxDialog& shown)
                  { TestSupport::Click(Control<wxButton>(shown, "ID_BUTTON_CANCEL")); });
        EXPECT_EQ(1, dialog->ShowModal()) << send;
    }
    // The count is still 1, so neither dialog's Cancel click reached the frame's handler.
    EXPECT_EQ(1, mainWindowCancels);
}

TEST_F(BankDialogTest, DialogMissingFromTheResourcesEndsAtOnce)
{
    // An empty resource set replaces the program's. The program's set must go back in place, as it
    // does before the checks, or later tests would find no dialogs.
    wxXmlResource empty;
    wxXmlResource* const program = wxXmlResource::Set(&empty);
    CapturedErrors errors;
    // Nothing is queued, and Shown() at the end is expected to be 0, so any dialog that comes up
    // counts as a failure.
    TestSupport::DialogAnswers user; // no dialog may come up
    CDialogBankUpload get{KitBankInfo()};
    // With no resource, the get dialog returns 1 without being shown.
    EXPECT_EQ(1, get.ShowModal());
    CSendBankDialog send;
    ISendBankDialog::BankChoice choice;
    // The send path reports failure the same way a cancel does.
    EXPECT_FALSE(send.Choose(DrumBankInfo(), choice));
    wxXmlResource::Set(program);

    std::vector<wxString> ours;
    for (std::size_t i = 0; i < errors.texts.size(); ++i)
        if (errors.texts[i] == "Missing wxXmlResource::Get()->Load() in OnInit()?")
            ours.push_back(errors.places[i].Mid(errors.places[i].Find("src/dialog/")));
    // Exactly one such error per dialog, in order: first the get dialog, then the send path's
    // download dialog.
    EXPECT_EQ((std::vector<wxString>{
                  "src/dialog/dialogbankupload/CDialogBankUpload.cpp CreateControls",
                  "src/dialog/dialogbankdownload/CDialogBankDownload.cpp CreateControls"}),
              ours);
    EXPECT_EQ(0, user.Shown());
}
