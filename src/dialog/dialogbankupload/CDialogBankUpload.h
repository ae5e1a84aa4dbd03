#pragma once

#include "dialog/CDialogBase.h"

#include <wx/dialog.h>

// The get-bank dialog: the user picks a bank of the instrument and the bank
// archive to save it to. ShowModal gives 0 when a file was chosen (or one
// whose name was lost, see IsNameLost), else 1.
class CDialogBankUpload : public wxDialog, public CDialogBase
{
public:
    explicit CDialogBankUpload(const BankInfo& info);
    ~CDialogBankUpload() override = default;

    // Ends at once with 1 when the dialog could not be loaded.
    int ShowModal() override;

private:
    // For the toolkit's class information only.
    CDialogBankUpload() : CDialogBase(BankInfo()) {}

    void CreateControls();

    void OnSaveToFile(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCancel(wxCloseEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CDialogBankUpload);
    wxDECLARE_EVENT_TABLE();
};
