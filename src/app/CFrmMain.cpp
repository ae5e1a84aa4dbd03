#include "app/CFrmMain.h"

#include "app/AppName.h"
#include "app/CApp.h"
#include "app/CControlEnabler.h"
#include "app/CDropTarget.h"
#include "app/CMidiConnection.h"
#include "app/GtkGaugeStyle.h"
#include "app/StartFolder.h"
#include "engine/CEngine.h"
#include "engine/CManager.h"
#include "resources/Resources.h"
#include "tamlo/app/CSettingsFile.h"
#include "tamlo/app/XrcControl.h"
#include "tamlo/port/CPortMIDI.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>

wxIMPLEMENT_CLASS(CFrmMain, wxFrame);

namespace
{
// For the user who sent a signal: the window that would tell is going.
void WriteErrorLine(const wxString& text)
{
    std::fprintf(stderr, "%s\n", text.utf8_str().data());
}
} // namespace

CFrmMain::CFrmMain(const TransmitTiming& timing) : m_timing(timing) {}

bool CFrmMain::Create(wxWindow*, wxWindowID, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long)
{
    if (!wxXmlResource::Get()->LoadFrame(this, nullptr, "ID_CFRMMAIN"))
    {
        wxLogError("The program's resources hold no main window.");
        return false;
    }
    SetTitle(caption);
    Move(pos);
    SetSize(size);

    m_gauge = Tamlo::FindXrcControl<wxGauge>(*this, "ID_GAUGE");
    m_cancel = Tamlo::FindXrcControl<wxButton>(*this, "ID_BUTTON_CANCEL");
    m_status = Tamlo::FindXrcControl<wxStaticText>(*this, "ID_TEXT_STATUS");
    m_connectedLabel = Tamlo::FindXrcControl<wxStaticText>(*this, "ID_TEXT_CONNECTED");
    m_connectedLamp = Tamlo::FindXrcControl<wxStaticBitmap>(*this, "ID_BITMAP_CONNECTED");
    m_notConnectedLamp = Tamlo::FindXrcControl<wxStaticBitmap>(*this, "ID_BITMAP_NOT_CONNECTED");
    if (!m_gauge || !m_cancel || !m_status || !m_connectedLabel || !m_connectedLamp ||
        !m_notConnectedLamp)
        return false;
    m_cancel->Disable();
    ApplyGtkGaugeStyle(*m_gauge);

    m_background = std::make_unique<wxBitmap>(GetBackgroundXpm());
    m_enabler = std::make_unique<CControlEnabler>(*this);
    SetDropTarget(new CDropTarget(*this));
    SetIcons(GetAppIcons());
    SetStatus("Please select MIDI ports to get started");
    return true;
}

void CFrmMain::Init()
{
    m_startFolder = FindStartFolder();
    m_connection = std::make_unique<CMidiConnection>();
    m_connection->OpenFromConfig();
    if (!Connect())
    {
        wxCommandEvent none;
        OnMidiPorts(none);
    }
}

bool CFrmMain::Connect()
{
    static_cast<IProgress*>(this)->SetConnected(false);
    m_engine.reset();
    if (m_connection && m_connection->IsOpen())
    {
        m_engine = std::make_unique<CEngine>(
            this, &m_connection->GetPort(), static_cast<IProgress*>(this),
            m_connection->GetRecord(), CApp::GetWorkingDir(), m_startFolder, m_timing);
    }
    else
    {
        SetStatus("Please select MIDI ports to get started");
    }
    return m_engine != nullptr;
}

void CFrmMain::OnMidiPorts(wxCommandEvent&)
{
    // The old engine goes before its stream does, so no reply or time-out
    // during the dialog can send through a stream that is gone.
    m_engine.reset();
    if (!m_connection->OpenWithDialog())
        m_connection->OpenFromConfig();
    SaveSettings(); // the choice was saved as the dialog ended
    Connect();
}

void CFrmMain::OnMidiTest(wxCommandEvent&)
{
    // An interface unplugged and plugged in again keeps its device path, but
    // the stream open on it is dead: reopen the remembered ports, as start-up
    // does. As in Setup, the engine goes before its stream.
    m_engine.reset();
    m_connection->OpenFromConfig();
    Connect();
}

void CFrmMain::OnCancel(wxCommandEvent&)
{
    m_cancelRequested = true;
}

void CFrmMain::OnExit(wxCommandEvent&)
{
    CloseWindow();
}

void CFrmMain::OnExit(wxCloseEvent&)
{
    CloseWindow();
}

void CFrmMain::CloseOnSignal()
{
    m_closingOnSignal = true;
    CloseWindow();
}

void CFrmMain::CloseWindow()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_closingOnSignal && m_engine && m_engine->GetManager())
    {
        // Asked before the engine goes, which cancels the transfer silently.
        const wxString cancelled = m_engine->GetManager()->GetCancelText();
        if (!cancelled.empty())
            WriteErrorLine(cancelled);
    }
    StoreWorkingDir();
    SaveSettings();
    Destroy();
}

void CFrmMain::StoreWorkingDir()
{
    if (!m_engine)
        return;
    const wxString folder = m_engine->GetLastFolder();
    // Before anything can wait on the user, so no transfer runs on meanwhile.
    m_engine.reset();
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write("WorkingDir", folder);
}

void CFrmMain::SaveSettings()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    (void)config->Flush();
    auto* file = dynamic_cast<Tamlo::CSettingsFile*>(config);
    const wxString failure = file ? file->TakeSaveFailure() : wxString();
    if (failure.empty())
        return;
    if (m_closingOnSignal)
        WriteErrorLine(failure);
    else
        ShowMessage(kAppName, failure, false);
}

void CFrmMain::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_background)
        dc.DrawBitmap(*m_background, 0, 0, false);
}

CFrmMain::~CFrmMain()
{
    // Only for a window deleted without being closed; a failure is not told,
    // the window is going.
    if (m_engine)
    {
        StoreWorkingDir();
        if (wxConfigBase* config = wxConfigBase::Get(false))
            (void)config->Flush();
    }
    Cleanup();
}

void CFrmMain::Cleanup()
{
    // The engine first: its handlers detach from the port as they go.
    m_engine.reset();
    m_connection.reset();
    m_enabler.reset();
    m_background.reset();
}

void CFrmMain::SetStatus(const wxString& text)
{
    m_log.Write("SetStatus", text);
    m_status->SetLabel(text);
}

void CFrmMain::ShowMessage(const wxString& caption, const wxString& text, bool information)
{
    m_log.Write("ShowMessage", caption + "\t" + text + "\t" + (information ? "1" : "0"));
    if (IsBeingDeleted())
        return; // a late report while the window closes has no one to read it
    wxMessageDialog box(this, text, caption,
                        wxOK | (information ? wxICON_INFORMATION : wxICON_ERROR));
    box.ShowModal();
}

bool CFrmMain::Progress(float percent)
{
    m_log.Write("Progress", wxString::Format("%g", percent));
    const double step = static_cast<double>(static_cast<float>(m_gauge->GetRange())) / 100.0;
    m_gauge->SetValue(static_cast<int>(static_cast<unsigned>(step * static_cast<double>(percent))));
    const bool cancel = m_cancelRequested;
    m_cancelRequested = false;
    return cancel;
}

void CFrmMain::SetConnected(bool connected)
{
    m_log.Write("SetConnected", connected ? "1" : "0");
    m_connected = connected;
    m_connectedLamp->Show(connected);
    m_notConnectedLamp->Show(!connected);
    m_connectedLabel->SetLabel(connected ? "Connected" : "Disconnected");
    m_enabler->EnableMidiControls(true);
    m_enabler->EnableBankControls(connected);
}

void CFrmMain::BeginTransfer()
{
    m_log.Write("BeginTransfer");
    m_cancelRequested = false;
    m_busy = true;
    m_cancel->Enable();
    m_enabler->EnableMidiControls(false);
    m_enabler->EnableBankControls(false);
}

void CFrmMain::EndTransfer()
{
    m_log.Write("EndTransfer");
    m_busy = false;
    m_cancel->Disable();
    m_enabler->EnableMidiControls(true);
    m_enabler->EnableBankControls(true);
}

// Each menu item shares its handler with the button of the same role.
// clang-format off
wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_MENU(XRCID("ID_MENUITEM_PERF_BANK_UPLOAD"), CFrmMain::OnGetKitBank)
    EVT_MENU(XRCID("ID_MENUITEM_PERF_BANK_DOWNLOAD"), CFrmMain::OnSendKitBank)
    EVT_MENU(XRCID("ID_MENUITEM_PATCH_BANK_UPLOAD"), CFrmMain::OnGetDrumBank)
    EVT_MENU(XRCID("ID_MENUITEM_PATCH_BANK_DOWNLOAD"), CFrmMain::OnSendDrumBank)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_PORTS"), CFrmMain::OnMidiPorts)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_TEST"), CFrmMain::OnMidiTest)
    EVT_MENU(wxID_ABOUT, CFrmMain::OnAbout)
    EVT_MENU(wxID_EXIT, CFrmMain::OnExit)
    EVT_PAINT(CFrmMain::OnPaint)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_PORTS"), CFrmMain::OnMidiPorts)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_TEST"), CFrmMain::OnMidiTest)
    EVT_BUTTON(XRCID("ID_TOOL_PERF_BANK_UPLOAD"), CFrmMain::OnGetKitBank)
    EVT_BUTTON(XRCID("ID_TOOL_PERF_BANK_DOWNLOAD"), CFrmMain::OnSendKitBank)
    EVT_BUTTON(XRCID("ID_TOOL_PATCH_BANK_UPLOAD"), CFrmMain::OnGetDrumBank)
    EVT_BUTTON(XRCID("ID_TOOL_PATCH_BANK_DOWNLOAD"), CFrmMain::OnSendDrumBank)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CFrmMain::OnCancel)
    EVT_CLOSE(CFrmMain::OnExit)
wxEND_EVENT_TABLE();
// clang-format on
