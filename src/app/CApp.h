#pragma once

#include "app/CmdLineOptions.h"
#include "protocol/TransmitTiming.h"

#include "tamlo/app/CApplication.h"

#include <memory>

class CFrmMain;
class CModalDialogs;
class wxSingleInstanceChecker;

// The program's application object: one instance per user, the embedded
// resources, the main window.
class CApp : public Tamlo::CApplication
{
public:
    CApp();
    ~CApp() override;

    // False ends the program: another instance runs, or the main window
    // could not be made from the program's resources.
    bool OnInit() override;
    int OnExit() override;

    // The stored "WorkingDir", relative to the settings' current group;
    // empty when missing. Reads the global settings object, which is this
    // application's settings object once it runs.
    static wxString GetWorkingDir();

    static void ParseCommandLine(int argc, char** argv, CmdLineOptions& options);
    // Makes, shows and initialises the main window for this command line and
    // makes it the application's top window; null when the window could not
    // be made. The window's engines request with the timing given.
    static CFrmMain* CreateMainFrame(int argc, char** argv, const wxSize& minSize,
                                     const TransmitTiming& timing = TransmitTiming());

private:
    bool IsSingleInstance();
    // Where the single-instance lock lives: $XDG_RUNTIME_DIR when it names a
    // folder, else the settings folder; the same for every copy of the user.
    static wxString GetLockDir();
    // SIGTERM, SIGINT and SIGHUP, called from the event loop: open dialogs
    // end as Cancel would, then the main window closes as File/Exit does.
    static void OnSignal(int signal);
    void CloseMainFrameOnSignal();

    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    std::unique_ptr<CModalDialogs> m_dialogs;

    wxDECLARE_CLASS(CApp);
    wxDECLARE_EVENT_TABLE();
};
