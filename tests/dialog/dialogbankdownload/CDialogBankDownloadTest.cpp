#include "dialog/dialogbankdownload/CDialogBankDownload.h"

#include "BankDialogTest.h"
#include "dialog_answer.h"
#include "screenshot.h"
#include "wx_print.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <clocale>
#include <string>

namespace
{
bool SendEnabled(wxWindow& dialog)
{
    return Control<wxButton>(dialog, "ID_BUTTON_DOWNLOAD")->IsEnabled();
}

// GTK lays the label's text out itself, with Pango. True when the character
// at that byte of the label's ASCII text is drawn on its one line as a glyph
// of its own: not wrapped below, nor cut off at the end, nor among the
// characters an ellipsis stands for, which all share the ellipsis' glyph.
bool Shows(wxStaticText& label, int index)
{
    PangoLayout* const layout = gtk_label_get_layout(GTK_LABEL(label.GetHandle()));
    PangoRectangle at;
    pango_layout_index_to_pos(layout, index, &at);
    if (at.y != 0 || at.x + at.width > label.GetSize().GetWidth() * PANGO_SCALE)
        return false;
    for (GSList* runs = pango_layout_get_line_readonly(layout, 0)->runs; runs; runs = runs->next)
    {
        const auto* const run = static_cast<const PangoGlyphItem*>(runs->data);
        const int start = run->item->offset;
        const int end = start + run->item->length;
        if (index < start || index >= end)
            continue;
        bool clusterStarts = false;
        bool nextStarts = index + 1 == end;
        for (int glyph = 0; glyph < run->glyphs->num_glyphs; ++glyph)
        {
            clusterStarts |= start + run->glyphs->log_clusters[glyph] == index;
            nextStarts |= start + run->glyphs->log_clusters[glyph] == index + 1;
        }
        return clusterStarts && nextStarts;
    }
    return false;
}
} // namespace

// A dropped archive: shown at once and sent with one click.
TEST_F(BankDialogTest, PresetFileIsShownAndSentAtOnce)
{
    KitBankInfo info;
    info.defaultFolder = m_folder.Path();
    info.presetFile = MakeFile("drop/Bank C & D.qvx_kitbank");
    CDialogBankDownload dialog(info);
    TestSupport::DialogAnswers user;
    user.Then(
        [](wxDialog& shown)
        {
            EXPECT_EQ("Bank C & D.qvx_kitbank", FileLabel(shown));
            EXPECT_TRUE(SendEnabled(shown));
            TestSupport::SaveScreenshot(shown, "dialog-bank-download");
            TestSupport::Click(Control<wxButton>(shown, "ID_BUTTON_DOWNLOAD"));
        });
    EXPECT_EQ(0, dialog.ShowModal());
    EXPECT_EQ(info.presetFile, dialog.GetFile());
    EXPECT_EQ(m_folder.Path(), dialog.GetFolder());
    EXPECT_EQ(0, dialog.GetSelectedBank());
}

// The label, the Send button and the file follow every file dialog; a
// cancelled one forgets the file chosen before.
TEST_F(BankDialogTest, SendDialogFollowsEveryFileDialog)
{
    DrumBankInfo info;
    info.defaultFolder = m_folder.Path();
    const wxString chosen = MakeFile("elsewhere/Bank B.qvx_drumbank");
    CDialogBankDownload dialog(info);
    TestSupport::DialogAnswers user;
    user.Then(
            [](wxDialog& shown)
            {
                EXPECT_EQ("No file selected", FileLabel(shown));
                EXPECT_FALSE(SendEnabled(shown));
                Press(shown, "ID_BUTTON_SELECT_FILE");
                EXPECT_EQ("Bank B.qvx_drumbank", FileLabel(shown));
                EXPECT_TRUE(SendEnabled(shown));
                Press(shown, "ID_BUTTON_SELECT_FILE");
                EXPECT_EQ("No file selected", FileLabel(shown));
                EXPECT_FALSE(SendEnabled(shown));
                Press(shown, "ID_BUTTON_SELECT_FILE");
                Control<wxComboBox>(shown, "ID_COMBOBOX_BANK")->SetSelection(7);
                Press(shown, "ID_BUTTON_DOWNLOAD");
            })
        .Answer(wxID_OK, TestSupport::OnFiles(
                             [&](wxFileDialog& files)
                             {
                                 EXPECT_EQ("Please select a bank file to send", files.GetMessage());
                                 EXPECT_EQ(m_folder.Path(), files.GetDirectory());
                                 EXPECT_EQ("", files.GetFilename());
                                 EXPECT_EQ("Pellor Drum Bank (*.qvx_drumbank)|*.qvx_drumbank",
                                           files.GetWildcard());
                                 EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR,
                                           FileDialogFlags(files));
                                 TestSupport::ChooseFile(files, chosen);
                             }))
        .Answer(wxID_CANCEL, TestSupport::OnFiles(
                                 [&](wxFileDialog& files)
                                 {
                                     // The folder of the file chosen before.
                                     EXPECT_EQ(FolderOf(chosen), files.GetDirectory());
                                 }))
        .Answer(wxID_OK, TestSupport::OnFiles([&](wxFileDialog& files)
                                              { TestSupport::ChooseFile(files, chosen); }));
    EXPECT_EQ(0, dialog.ShowModal());
    EXPECT_TRUE(user.AllUsed());
    EXPECT_EQ(chosen, dialog.GetFile());
    EXPECT_EQ(FolderOf(chosen), dialog.GetFolder());
    EXPECT_EQ(7, dialog.GetSelectedBank());
}

// The label shows the name as the locale's narrow text holds it.
TEST_F(BankDialogTest, NameTheLocaleCannotHoldLeavesTheLabelEmpty)
{
    // GTK has the toolkit convert with UTF-8 under an ASCII locale; this is
    // the C library's conversion in one.
    const std::string previousLocale = std::setlocale(LC_CTYPE, nullptr);
    wxMBConv* const previousConv = wxConvCurrent;
    std::setlocale(LC_CTYPE, "C");
    wxConvCurrent = &wxConvLibc;
    KitBankInfo info;
    info.presetFile = m_folder / "Bank \xE2\x82\xAC.qvx_kitbank"; // a euro sign, in UTF-8
    CDialogBankDownload dialog(info);
    wxConvCurrent = previousConv;
    std::setlocale(LC_CTYPE, previousLocale.c_str());
    ASSERT_TRUE(info.presetFile.EndsWith(wxString::FromUTF8("\xE2\x82\xAC.qvx_kitbank")));
    EXPECT_EQ("", FileLabel(dialog));
    EXPECT_TRUE(SendEnabled(dialog));
    EXPECT_EQ(info.presetFile, dialog.GetFile());
}

// A long name keeps its start and its end in the label's fixed width.
TEST_F(BankDialogTest, LongFileNameIsShortenedInTheMiddle)
{
    KitBankInfo info;
    const std::string name =
        "Bank A of the studio kit, recorded after the long session.qvx_kitbank";
    info.presetFile = m_folder / name;
    CDialogBankDownload dialog(info);
    TestSupport::DialogAnswers user;
    user.Then(
        [&](wxDialog& shown)
        {
            wxStaticText& label = *Control<wxStaticText>(shown, "ID_STATIC_FILE");
            EXPECT_EQ(name, label.GetLabelText());
            EXPECT_EQ(150, label.GetSize().GetWidth());
            for (int i = 0; i < 6; ++i) // "Bank A"
                EXPECT_TRUE(Shows(label, i)) << name.substr(0, i + 1);
            for (int i = int(name.size()) - 7; i < int(name.size()); ++i) // "kitbank"
                EXPECT_TRUE(Shows(label, i)) << name.substr(i);
            TestSupport::SaveScreenshot(shown, "dialog-bank-download-long-name");
            Press(shown, "ID_BUTTON_CANCEL");
        });
    EXPECT_EQ(1, dialog.ShowModal());
}
