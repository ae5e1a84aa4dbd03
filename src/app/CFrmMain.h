#pragma once

#include "app/CProgressLog.h"
#include "app/CmdLineOptions.h"
#include "app/IEngine.h"
#include "engine/IProgress.h"
#include "protocol/TransmitTiming.h"

#include <wx/frame.h>

#include <memory>

class CControlEnabler;
class CEngine;
class CMidiConnection;
class wxBitmap;
class wxButton;
class wxGauge;
class wxStaticBitmap;
class wxStaticText;

namespace Queue
{
struct BankFileType;
}

// The main window: menus, MIDI and bank buttons, status line, gauge, Cancel
// and the connected lamp over a painted background. Owns the MIDI
// connection and the current engine, which every connect replaces, and
// shows what the engine and the transfers report.
class CFrmMain : public wxFrame, public IProgress, public IEngine
{
public:
    // Every engine of this window requests with the timing given.
    explicit CFrmMain(const TransmitTiming& timing = TransmitTiming());
    ~CFrmMain() override;

    // Loads the window from the resources. False, with the error logged, when
    // the resources lack the window or one of its named controls.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);
    // Opens the remembered MIDI ports and connects; asks for ports when none open.
    void Init();
    // Replaces the engine; true when a new handshake has started.
    bool Connect();
    // Closes the window as File/Exit does, for a signal: a transfer it
    // cancels and a settings file that cannot be saved are reported on
    // standard error, not in the window.
    void CloseOnSignal();

    void SetCmdLineOptions(const CmdLineOptions& options) { m_options = options; }
    CControlEnabler& GetControlEnabler() const { return *m_enabler; }
    CEngine* GetEngine() const { return m_engine.get(); }
    bool IsConnected() const { return m_connected; }
    bool IsBusy() const { return m_busy; }

    void SetStatus(const wxString& text) override;
    void ShowMessage(const wxString& caption, const wxString& text, bool information) override;
    bool Progress(float percent) override;
    void SetConnected(bool connected) override;
    void BeginTransfer() override;
    void EndTransfer() override;

    // A dropped bank archive: opens the send dialog of its type.
    void OpenFile(const wxString& path) override;

private:
    void OnGetKitBank(wxCommandEvent& event);
    void OnSendKitBank(wxCommandEvent& event);
    void OnGetDrumBank(wxCommandEvent& event);
    void OnSendDrumBank(wxCommandEvent& event);
    void OnMidiPorts(wxCommandEvent& event);
    void OnMidiTest(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnExit(wxCloseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCancel(wxCommandEvent& event);

    void GetBank(const Queue::BankFileType& type);
    // Ends the engine and any transfer, saves the settings while the window
    // stands, then destroys it. Only the first call acts.
    void CloseWindow();
    // Writes the engine's folder as "WorkingDir" and deletes the engine: a
    // transfer still running is cancelled and its folder removed.
    void StoreWorkingDir();
    // Saves the settings; a failure is told once per run.
    void SaveSettings();
    void Cleanup();

    std::unique_ptr<CControlEnabler> m_enabler;
    std::unique_ptr<CMidiConnection> m_connection;
    std::unique_ptr<CEngine> m_engine;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_connectedLabel = nullptr;
    wxStaticBitmap* m_connectedLamp = nullptr;
    wxStaticBitmap* m_notConnectedLamp = nullptr;
    std::unique_ptr<wxBitmap> m_background;
    bool m_cancelRequested = false;
    bool m_connected = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_closingOnSignal = false;
    CmdLineOptions m_options;
    CProgressLog m_log;
    // Where the bank dialogs start while no folder is remembered.
    wxString m_startFolder;
    const TransmitTiming m_timing;

    wxDECLARE_CLASS(CFrmMain);
    wxDECLARE_EVENT_TABLE();
};
