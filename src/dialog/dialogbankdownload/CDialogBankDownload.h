#pragma once

#include "dialog/CDialogBase.h"

#include <wx/dialog.h>

class wxStaticText;

// The send-bank dialog: the user picks a bank archive and the bank of the
// instrument to send it to. ShowModal gives 0 on Send, which needs a file,
// else 1.
class CDialogBankDownload : public wxDialog, public CDialogBase
{
public:
    explicit CDialogBankDownload(const BankInfo& info);
    ~CDialogBankDownload() override = default;

    // Ends at once with 1 when the dialog could not be loaded.
    int ShowModal() override;

private:
    // For the toolkit's class information only.
    CDialogBankDownload() : CDialogBase(BankInfo()) {}

    void CreateControls();
    // The label and the Send button follow the file.
    void SetFile(const wxString& file) override;

    void OnSelectFile(wxCommandEvent& event);
    void OnSend(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCancel(wxCloseEvent& event);

    wxStaticText* m_fileLabel = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CDialogBankDownload);
    wxDECLARE_EVENT_TABLE();
};
