#pragma once

#include "engine/BankInfo.h"

#include <wx/object.h>
#include <wx/string.h>

class wxButton;
class wxComboBox;
class wxDialog;
class wxStaticText;

// What the two bank dialogs share: their own copy of the bank descriptor, the
// bank list and the file dialog. The dialog classes derive from wxDialog and
// from this; it is never deleted through.
class CDialogBase
{
public:
    // What the caller reads after ShowModal returned 0.
    const wxString& GetFolder() const { return m_folder; }
    const wxString& GetFile() const { return m_file; }
    // An index into the descriptor's bank names.
    int GetSelectedBank() const;
    // True when the last file dialog was confirmed but gave no name for the
    // choice: the file is then empty and the folder unchanged.
    bool IsNameLost() const { return m_nameLost; }
    // Why the last file dialog gave no file though it was confirmed, as a
    // sentence for a failure message; empty when it gave one or was cancelled.
    wxString GetNoFileReason() const;

protected:
    explicit CDialogBase(const BankInfo& info);
    ~CDialogBase() = default;
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Finds the shared controls of the loaded dialog; false, with an error
    // logged, when one is missing.
    [[nodiscard]] bool FindControls(wxDialog& dialog, const char* okButtonName);
    // Fills the controls from the descriptor; the last step of a load that
    // found every control.
    void ApplyDescriptor();
    // Fits the loaded dialog to its controls, centres it and names it after
    // the bank type.
    void Present(wxDialog& dialog, const wxString& titleVerb) const;
    // False after a failed load: the dialog then has no controls to show.
    bool IsReady() const { return m_ready; }

    void FillBankCombo();
    // Runs the file dialog; true when a file was chosen, false when it was
    // cancelled or its choice had no name (IsNameLost).
    bool BrowseFile(bool save, const wxString& message);
    virtual void SetFile(const wxString& file);
    // GetNoFileReason short enough to stand where the file's name would.
    wxString GetNoFileLabel() const;

    wxButton* m_okButton = nullptr;
    wxComboBox* m_bankCombo = nullptr;
    wxComboBox* m_programCombo = nullptr;
    wxStaticText* m_programLabel = nullptr;
    const BankInfo m_info;
    wxString m_folder;
    wxString m_file;

private:
    bool m_ready = false;
    bool m_nameLost = false;
};
