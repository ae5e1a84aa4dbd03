#include "dialog/CDialogBase.h"

#include "tamlo/app/XrcControl.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

CDialogBase::CDialogBase(const BankInfo& info) : m_info(info) {}

int CDialogBase::GetSelectedBank() const
{
    return m_bankCombo ? m_bankCombo->GetSelection() : wxNOT_FOUND;
}

bool CDialogBase::FindControls(wxDialog& dialog, const char* okButtonName)
{
    m_programCombo = Tamlo::FindXrcControl<wxComboBox>(dialog, "ID_COMBOBOX_PROGRAM");
    m_bankCombo = Tamlo::FindXrcControl<wxComboBox>(dialog, "ID_COMBOBOX_BANK");
    m_okButton = Tamlo::FindXrcControl<wxButton>(dialog, okButtonName);
    m_programLabel = Tamlo::FindXrcControl<wxStaticText>(dialog, "ID_STATIC_PROGRAM");
    if (!m_programCombo || !m_bankCombo || !m_okButton || !m_programLabel)
        return false;
    // Single programs are not offered.
    m_programCombo->Hide();
    dialog.SetEscapeId(XRCID("ID_BUTTON_CANCEL"));
    return true;
}

void CDialogBase::ApplyDescriptor()
{
    if (!m_info.presetFile.empty())
        SetFile(m_info.presetFile);
    FillBankCombo();
    m_folder = m_info.defaultFolder;
    // The remembered bank is shared by both bank types, and an old instrument
    // has fewer kit banks than drum banks: a bank this type does not have
    // keeps the first one selected, so the dialog never offers no bank.
    if (m_info.selectedBank >= 0 && unsigned(m_info.selectedBank) < m_bankCombo->GetCount())
        m_bankCombo->SetSelection(m_info.selectedBank);
    m_ready = true;
}

void CDialogBase::Present(wxDialog& dialog, const wxString& titleVerb) const
{
    if (wxSizer* const sizer = dialog.GetSizer())
        sizer->SetSizeHints(&dialog);
    dialog.Centre(wxBOTH);
    dialog.SetTitle(titleVerb + m_info.displayName);
}

void CDialogBase::FillBankCombo()
{
    m_bankCombo->Clear();
    for (int i = 0; i < m_info.bankCount && i < int(m_info.bankNames.size()); ++i)
        m_bankCombo->Append(wxString::Format("Bank %s", m_info.bankNames[i]));
    if (!m_bankCombo->IsListEmpty())
        m_bankCombo->SetSelection(0);
}

bool CDialogBase::BrowseFile(bool save, const wxString& message)
{
    wxString defaultName;
    const int bank = m_bankCombo->GetSelection();
    if (save && bank >= 0 && bank < int(m_info.bankNames.size()))
        defaultName = "Bank " + m_info.bankNames[bank];
    const wxString wildcard =
        wxString::Format("%s (*.%s)|*.%s", m_info.displayName, m_info.typeKey, m_info.typeKey);
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR
                            : wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
    // A remembered folder wins while it exists; without one the file dialog
    // would start in whatever folder the program was started from.
    const wxString startIn =
        !m_folder.empty() && Tamlo::FS::DirExists(m_folder) ? m_folder : m_info.startFolder;
    wxFileDialog fileDialog(nullptr, message, startIn, defaultName, wildcard, style,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
    if (fileDialog.ShowModal() != wxID_OK)
    {
        // A cancelled file dialog forgets the earlier choice too.
        m_nameLost = false;
        SetFile(wxString());
        return false;
    }
    // GTK gives the toolkit the chosen path in the file system's bytes, and
    // the toolkit takes them only as UTF-8: any other name comes back empty,
    // with nothing left to recover it from.
    const wxString path = fileDialog.GetPath();
    m_nameLost = path.empty();
    SetFile(path);
    if (m_nameLost)
        return false;
    m_folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    return true;
}

void CDialogBase::SetFile(const wxString& file)
{
    m_file = file;
}

wxString CDialogBase::GetNoFileReason() const
{
    return m_nameLost ? "The name of the chosen file or of a folder above it is not valid UTF-8"
                      : "";
}

wxString CDialogBase::GetNoFileLabel() const
{
    return m_nameLost ? "Name not valid UTF-8" : "";
}
