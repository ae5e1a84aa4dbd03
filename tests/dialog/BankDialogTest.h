#pragma once

#include "engine/BankCounts.h"

#include "dialog_answer.h"
#include "temp_folder.h"
#include "xrc_control.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <vector>

class wxComboBox;

// The bank dialogs need the program's resources and a main window to sit on.
class BankDialogTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // An empty file below the test folder, with its folders made, so that the
    // open dialog accepts it; its full path.
    wxString MakeFile(const wxString& relativePath) const;

    TestSupport::TempFolder m_folder;
    wxFrame* m_frame = nullptr;
};

// The dialog's control of that XRC name and type, or none.
template <class T> T* Control(wxWindow& dialog, const char* name)
{
    return TestSupport::FindControl<T>(dialog, name);
}

std::vector<wxString> Items(wxComboBox* combo);

// The text of the send dialog's file label.
wxString FileLabel(wxWindow& dialog);

// Clicks the button the way the toolkit reports a click, without the mouse.
void Press(wxWindow& dialog, const char* name);

// The folder of a path, as the dialogs give it.
inline wxString FolderOf(const wxString& path)
{
    return wxFileName(path).GetPath(wxPATH_GET_VOLUME);
}

class wxFileDialog;

// The wxFD_ flags of a file dialog's style.
long FileDialogFlags(const wxFileDialog& files);
