/*
 * Tests the get dialog's hand-off to a save dialog. The save dialog suggests the selected bank's
 * name in the default folder, with save and overwrite-prompt flags. Cancelling it ends the get
 * dialog with 1 and no file. Enter works the default button, and a chosen file ends the get dialog
 * with 0, with file, folder and bank taken from the choice.
 */
#include "dialog/dialogbankupload/CDialogBankUpload.h"

#include "BankDialogTest.h"
#include "dialog_answer.h"
#include "screenshot.h"
#include "wx_print.h"

#include <wx/combobox.h>
#include <wx/filedlg.h>

TEST_F(BankDialogTest, GetDialogOffersTheChosenBankInTheDefaultFolder)
{
    DrumBankInfo info;
    info.defaultFolder = m_folder.Path();
    CDialogBankUpload dialog(info);
    TestSupport::DialogAnswers user;
    user.Then(
            [](wxDialog& shown)
            {
                // Index 2 of the drum names is "U2"'s successor, "Bank U3", which the suggested
                // filename below must match.
                Control<wxComboBox>(shown, "ID_COMBOBOX_BANK")->SetSelection(2);
                TestSupport::SaveScreenshot(shown, "dialog-bank-upload");
                Press(shown, "ID_BUTTON_UPLOAD");
            })
        .Answer(wxID_CANCEL, TestSupport::OnFiles(
                                 [this](wxFileDialog& files)
                                 {
                                     EXPECT_EQ("Save file as...", files.GetMessage());
                                     EXPECT_EQ(m_folder.Path(), files.GetDirectory());
                                     EXPECT_EQ("Bank U3", files.GetFilename());
                                     EXPECT_EQ("Pellor Drum Bank (*.qvx_drumbank)|*.qvx_drumbank",
                                               files.GetWildcard());
                                     // A save dialog asks before overwriting and changes the
                                     // working directory to the chosen folder.
                                     EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR,
                                               FileDialogFlags(files));
                                 }));
    // The cancelled save dialog ends the whole dialog with 1; the file stays empty and the folder
    // stays the default.
    EXPECT_EQ(1, dialog.ShowModal());
    EXPECT_TRUE(user.AllUsed());
    EXPECT_EQ("", dialog.GetFile());
    EXPECT_EQ(m_folder.Path(), dialog.GetFolder());
}

// Enter works the default button, "Save To File...".
TEST_F(BankDialogTest, EnterSavesToTheChosenFile)
{
    KitBankInfo info;
    info.defaultFolder = m_folder.Path();
    // Bank index 3 is "Bank D", the name the save dialog must suggest.
    info.selectedBank = 3;
    // MakeFile only serves to create the "elsewhere" folder; the chosen file itself does not have
    // to exist for saving.
    const wxString chosen = FolderOf(MakeFile("elsewhere/old")) + "/Bank D.qvx_kitbank";
    CDialogBankUpload dialog(info);
    TestSupport::DialogAnswers user;
    user.Then([](wxDialog& shown) { TestSupport::PressKey(&shown, WXK_RETURN); })
        .Answer(wxID_OK, TestSupport::OnFiles(
                             [&](wxFileDialog& files)
                             {
                                 EXPECT_EQ("Bank D", files.GetFilename());
                                 TestSupport::ChooseFile(files, chosen);
                             }));
    EXPECT_EQ(0, dialog.ShowModal());
    EXPECT_TRUE(user.AllUsed());
    EXPECT_EQ(chosen, dialog.GetFile());
    // The folder follows the chosen file, not the default folder.
    EXPECT_EQ(FolderOf(chosen), dialog.GetFolder());
    EXPECT_EQ(3, dialog.GetSelectedBank());
}
