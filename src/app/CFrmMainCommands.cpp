// The main window's bank commands, About and the opening of a dropped file.
#include "app/CFrmMain.h"

#include "app/AppName.h"
#include "dialog/CSendBankDialog.h"
#include "dialog/dialogbankupload/CDialogBankUpload.h"
#include "engine/BankInfo.h"
#include "engine/CEngine.h"
#include "engine/CManager.h"
#include "queue/BankFileType.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace
{
constexpr double kVersion = 1.28;
constexpr int kBuild = 86;
} // namespace

// Runs the bank dialog for one type after the engine has filled the info. Only kChosen and kNoFile
// store the folder and bank as the last ones, so Cancel or any other result leaves the remembered
// choices as they were.
void CFrmMain::GetBank(const Queue::BankFileType& type)
{
    BankInfo info(type);
    m_engine->PrefillDialog(info);
    CDialogBankUpload dialog(info);
    const int result = dialog.ShowModal();
    if (result != CDialogBankUpload::kChosen && result != CDialogBankUpload::kNoFile)
        return;
    // The bank and folder were chosen either way.
    m_engine->SetLastFolder(dialog.GetFolder());
    m_engine->SetLastBank(dialog.GetSelectedBank());
    // With kNoFile the dialog closed without a usable file. Its reason goes to both the status
    // line and a message box, and the manager is not asked for anything.
    if (result == CDialogBankUpload::kNoFile)
    {
        const wxString text = "Get Bank failed: " + dialog.GetNoFileReason();
        SetStatus(text);
        ShowMessage("Get Bank", text, false);
        return;
    }
    // The selected bank is read from the dialog again, giving the same value that was just stored
    // as the last bank.
    m_engine->GetManager()->GetBank(type, dialog.GetSelectedBank(), dialog.GetFile());
}

void CFrmMain::OnGetKitBank(wxCommandEvent&)
{
    GetBank(Queue::kKitFiles);
}

void CFrmMain::OnGetDrumBank(wxCommandEvent&)
{
    GetBank(Queue::kDrumFiles);
}

// Unlike OpenFile, no path is given here: the engine gets an empty string and the dialog to work
// with.
void CFrmMain::OnSendKitBank(wxCommandEvent&)
{
    CSendBankDialog dialog;
    m_engine->SendKitBank(wxEmptyString, dialog);
}

void CFrmMain::OnSendDrumBank(wxCommandEvent&)
{
    CSendBankDialog dialog;
    m_engine->SendDrumBank(wxEmptyString, dialog);
}

void CFrmMain::OnAbout(wxCommandEvent&)
{
    const wxString date = __DATE__; // "Aug 19 2021": the year is its last four characters
    const wxString text =
        wxString::Format("%s v%.02f build %d.\n\nCopyright (c) %s Orvane. All rights reserved.\n"
                         "https://orvane.example",
                         kAppName, kVersion, kBuild, date.Right(4));
    wxMessageDialog box(this, text, wxString::Format("About %s", kAppName),
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

// A drop is ignored while nothing is connected, while a transfer runs, or while there is no
// engine. Otherwise the file's extension, looked up as a bank type key, chooses what is sent, and
// an extension that is no known key gets a message box instead.
void CFrmMain::OpenFile(const wxString& path)
{
    if (!m_connected || m_busy || !m_engine)
        return;
    // GetExt returns the text after the last dot, without the dot.
    const wxString extension = wxFileName(path).GetExt();
    CSendBankDialog dialog;
    if (const Queue::BankFileType* type = Queue::BankFileType::WithBankTypeKey(extension))
        m_engine->SendBank(*type, path, dialog);
    else
    {
        wxMessageDialog box(this, "Unrecognized file extension: " + extension, "Download Failed",
                            wxOK | wxCENTRE);
        box.ShowModal();
    }
}
