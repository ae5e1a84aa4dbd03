/*
 * Fixture set-up and small helpers for the bank dialog tests. The suite start registers the PNG
 * and XPM image handlers and the XRC resources once per process. Each test then clears the shared
 * bank counts and opens a shown main frame as the top window, and tear-down undoes both. The
 * helpers make empty files under the test folder, read combo box items and the file label, click
 * buttons through the event system, and mask a file dialog's style down to its wxFD_ flags.
 */
#include "BankDialogTest.h"

#include "resources/Resources.h"

#include "event_loop.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/stattext.h>

void BankDialogTest::SetUpTestSuite()
{
    // Start-up as the program does it, once per process.
    static const bool loaded = []
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxXPMHandler);
        wxXmlResource::Get()->InitAllHandlers();
        InitXmlResource();
        return true;
    }();
    (void)loaded;
}

void BankDialogTest::SetUp()
{
    // Counts left by an earlier test would change the bank lists that descriptors built in this
    // test take, so they go back to the defaults first.
    BankCounts::Current() = BankCounts();
    m_frame = new wxFrame(nullptr, wxID_ANY, "Pellor Manager");
    // The dialogs are expected to sit on this frame: TitlesAndBankLists checks that each dialog's
    // parent is m_frame.
    wxTheApp->SetTopWindow(m_frame);
    m_frame->Show();
}

void BankDialogTest::TearDown()
{
    BankCounts::Current() = BankCounts();
    wxTheApp->SetTopWindow(nullptr);
    // Destroy only queues a top-level window for deletion; the short event loop run after it lets
    // the deletion happen before the next test builds a frame.
    m_frame->Destroy();
    TestSupport::RunEventLoopFor(10);
}

wxString BankDialogTest::MakeFile(const wxString& relativePath) const
{
    const wxFileName name(m_folder.Path() + "/" + relativePath);
    wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Opening with "w" creates the file, or empties an existing one, and the immediate Close
    // leaves it at zero bytes.
    wxFFile(name.GetFullPath(), "w").Close();
    return name.GetFullPath();
}

std::vector<wxString> Items(wxComboBox* combo)
{
    std::vector<wxString> items;
    // A null combo box yields an empty list, so the comparison fails instead of crashing.
    for (unsigned i = 0; combo && i < combo->GetCount(); ++i)
        items.push_back(combo->GetString(i));
    return items;
}

wxString FileLabel(wxWindow& dialog)
{
    return Control<wxStaticText>(dialog, "ID_STATIC_FILE")->GetLabelText();
}

void Press(wxWindow& dialog, const char* name)
{
    wxButton* const button = Control<wxButton>(dialog, name);
    // A failed ASSERT returns from Press only; the calling test goes on, with the failure
    // recorded.
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->IsEnabled()) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // The event goes through the button's own handlers and then up the window chain, as a real
    // click's event does.
    button->HandleWindowEvent(click);
}

long FileDialogFlags(const wxFileDialog& files)
{
    // Only the wxFD_ bits are kept, so ordinary window style bits cannot make a flag comparison
    // fail.
    return files.GetWindowStyle() &
           (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_NO_FOLLOW | wxFD_FILE_MUST_EXIST |
            wxFD_MULTIPLE | wxFD_CHANGE_DIR | wxFD_PREVIEW | wxFD_SHOW_HIDDEN);
}
