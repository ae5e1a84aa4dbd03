#pragma once

#include "dialog/CDialogBase.h"

#include <wx/dialog.h>

// The get-bank dialog: the user picks a bank of the instrument and the bank
// archive to save it to.
class CDialogBankUpload : public wxDialog, public CDialogBase
{
public:
    // What ShowModal gives: kChosen with a file; kNoFile when the file dialog
    // was confirmed but gave no file, for the reason GetNoFileReason tells;
    // else kCancelled.
    enum Result : int
    {
        kChosen = 0,
        kCancelled = 1,
        kNoFile = 2
    };

    explicit CDialogBankUpload(const BankInfo& info);
    ~CDialogBankUpload() override = default;

    // Ends at once with kCancelled when the dialog could not be loaded.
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
