#include "dialog/dialogbankdownload/CDialogBankDownload.h"

#include "tamlo/app/XrcControl.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDialogBankDownload, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(CDialogBankDownload, wxDialog)
    EVT_CLOSE(CDialogBankDownload::OnCancel)
    EVT_BUTTON(XRCID("ID_BUTTON_DOWNLOAD"), CDialogBankDownload::OnSend)
    EVT_BUTTON(XRCID("ID_BUTTON_SELECT_FILE"), CDialogBankDownload::OnSelectFile)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CDialogBankDownload::OnCancel)
wxEND_EVENT_TABLE();
// clang-format on

CDialogBankDownload::CDialogBankDownload(const BankInfo& info) : CDialogBase(info)
{
    // The Cancel button shares its id with the main window's; its click must
    // not travel on to the main window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    CreateControls();
    if (IsReady())
        Present(*this, "Send ");
}

int CDialogBankDownload::ShowModal()
{
    return IsReady() ? wxDialog::ShowModal() : 1;
}

void CDialogBankDownload::CreateControls()
{
    if (!wxXmlResource::Get()->LoadDialog(this, wxTheApp->GetTopWindow(),
                                          "ID_DIALOG_BANK_DOWNLOAD"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return;
    }
    if (!FindControls(*this, "ID_BUTTON_DOWNLOAD"))
        return;
    m_fileLabel = Tamlo::FindXrcControl<wxStaticText>(*this, "ID_STATIC_FILE");
    if (m_fileLabel)
        ApplyDescriptor();
}

void CDialogBankDownload::SetFile(const wxString& file)
{
    CDialogBase::SetFile(file);
    m_okButton->Enable(!file.empty());
    if (file.empty())
    {
        const wxString why = GetNoFileLabel();
        m_fileLabel->SetLabel(why.empty() ? "No file selected" : why);
        return;
    }
    // Shown as the locale's narrow text gives it back; a name it cannot hold
    // shows nothing, while the file itself keeps the full name. Taken as
    // text, so an ampersand in the name is no mnemonic.
    const wxString name = wxFileName(file).GetFullName();
    m_fileLabel->SetLabelText(wxString(name.mb_str(*wxConvCurrent), *wxConvCurrent));
}

void CDialogBankDownload::OnSelectFile(wxCommandEvent&)
{
    // A cancelled file dialog has already cleared the file.
    BrowseFile(false, "Please select a bank file to send");
    SetFile(m_file);
}

void CDialogBankDownload::OnSend(wxCommandEvent&)
{
    EndModal(0);
}

void CDialogBankDownload::OnCancel(wxCommandEvent&)
{
    EndModal(1);
}

void CDialogBankDownload::OnCancel(wxCloseEvent&)
{
    EndModal(1);
}
