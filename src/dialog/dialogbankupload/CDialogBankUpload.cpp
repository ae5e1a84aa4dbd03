/*
 * Loads the get-bank dialog from the XRC resources and turns its buttons into modal results. The
 * save button runs the file dialog and ends with kChosen when a file was chosen, or with kNoFile
 * when the file dialog was confirmed without a name. Cancel and closing the window end with
 * kCancelled.
 */
#include "dialog/dialogbankupload/CDialogBankUpload.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDialogBankUpload, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(CDialogBankUpload, wxDialog)
    EVT_BUTTON(XRCID("ID_BUTTON_UPLOAD"), CDialogBankUpload::OnSaveToFile)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CDialogBankUpload::OnCancel)
    EVT_CLOSE(CDialogBankUpload::OnCancel)
wxEND_EVENT_TABLE();
// clang-format on

CDialogBankUpload::CDialogBankUpload(const BankInfo& info) : CDialogBase(info)
{
    // The Cancel button shares its id with the main window's; its click must
    // not travel on to the main window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    CreateControls();
    if (IsReady())
        Present(*this, "Get ");
}

int CDialogBankUpload::ShowModal()
{
    // A dialog whose resource or controls failed to load is never shown, and the caller reads the
    // result as a cancel.
    return IsReady() ? wxDialog::ShowModal() : kCancelled;
}

void CDialogBankUpload::CreateControls()
{
    if (!wxXmlResource::Get()->LoadDialog(this, wxTheApp->GetTopWindow(), "ID_DIALOG_BANK_UPLOAD"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return;
    }
    if (FindControls(*this, "ID_BUTTON_UPLOAD"))
        ApplyDescriptor();
}

void CDialogBankUpload::OnSaveToFile(wxCommandEvent&)
{
    // Unlike the send dialog, a cancelled file dialog here also ends the whole dialog.
    if (BrowseFile(true, "Save file as..."))
        EndModal(kChosen);
    else
        EndModal(IsNameLost() ? kNoFile : kCancelled);
}

void CDialogBankUpload::OnCancel(wxCommandEvent&)
{
    EndModal(kCancelled);
}

void CDialogBankUpload::OnCancel(wxCloseEvent&)
{
    EndModal(kCancelled);
}
