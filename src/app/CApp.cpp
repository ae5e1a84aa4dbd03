#include "app/CApp.h"

#include "app/AppName.h"
#include "app/CControlEnabler.h"
#include "app/CFrmMain.h"
#include "app/CModalDialogs.h"
#include "resources/Resources.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <csignal>

wxIMPLEMENT_CLASS(CApp, Tamlo::CApplication);

wxBEGIN_EVENT_TABLE(CApp, Tamlo::CApplication) wxEND_EVENT_TABLE();

CApp::CApp() : Tamlo::CApplication(kAppName) {}

CApp::~CApp() = default;

bool CApp::OnInit()
{
    // A file that passes the file-size limit fails its write with EFBIG, as
    // on a full disk, and the program says so; the signal would end it
    // without a word and leave its half-written files behind.
    std::signal(SIGXFSZ, SIG_IGN);
    m_dialogs = std::make_unique<CModalDialogs>();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &CApp::OnSignal);
    Tamlo::CApplication::OnInit();
    if (!IsSingleInstance())
    {
        wxMessageDialog box(nullptr, wxString::Format("%s is already running.", kAppName), kAppName,
                            wxOK | wxICON_INFORMATION);
        box.ShowModal();
        OnExit();
        return false;
    }
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    InitXmlResource();
    if (!CreateMainFrame(argc, argv, GetMinFrameSize()))
    {
        // The window reported what is missing; end without one.
        OnExit();
        return false;
    }
    GetTopWindow()->Raise();
    return true;
}

int CApp::OnExit()
{
    m_checker.reset();
    m_dialogs.reset();
    return Tamlo::CApplication::OnExit();
}

void CApp::OnSignal(int)
{
    auto* app = wxDynamicCast(wxTheApp, CApp);
    if (!app || !app->m_dialogs)
        return;
    // The window closes only once no dialog's own event loop runs any more:
    // the code that waits on a dialog must not find its window gone.
    app->m_dialogs->EndAll([app] { app->CallAfter(&CApp::CloseMainFrameOnSignal); });
}

void CApp::CloseMainFrameOnSignal()
{
    if (auto* frame = wxDynamicCast(GetTopWindow(), CFrmMain))
        frame->CloseOnSignal();
}

wxString CApp::GetLockDir()
{
    wxString runtimeDir;
    if (wxGetEnv("XDG_RUNTIME_DIR", &runtimeDir) && wxIsAbsolutePath(runtimeDir) &&
        wxFileName::DirExists(runtimeDir))
        return runtimeDir;
    return GetConfigDir();
}

bool CApp::IsSingleInstance()
{
    // The lock lives in a folder of the user's own, never loose in the home
    // folder or in a folder that others can write to. A lock that cannot be
    // made does not stop the program, and is not worth a box at start-up.
    wxLogNull quiet;
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    if (!m_checker->Create(wxString(kAppName) + "-" + wxGetUserId(), GetLockDir()))
        return true;
    return !m_checker->IsAnotherRunning();
}

CFrmMain* CApp::CreateMainFrame(int argc, char** argv, const wxSize& minSize,
                                const TransmitTiming& timing)
{
    wxString title = wxString::Format("%s", kAppName);
    CmdLineOptions options;
    ParseCommandLine(argc, argv, options);
    if (!options.letters.empty())
        title += " [-" + options.letters + "]";

    auto* frame = new CFrmMain(timing);
    if (!frame->Create(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize))
    {
        frame->Destroy();
        return nullptr;
    }
    frame->SetMinSize(minSize);
    frame->Show(false);
    frame->SetCmdLineOptions(options);
    frame->SetTitle(title);
    frame->GetControlEnabler().EnableBankControls(false);
    static_cast<IProgress*>(frame)->Progress(0);
    frame->Show(true);
    wxDynamicCast(wxTheApp, wxApp)->SetTopWindow(frame);
    frame->Init();
    return frame;
}

void CApp::ParseCommandLine(int argc, char** argv, CmdLineOptions& options)
{
    static const wxCmdLineEntryDesc table[] = {
        {wxCMD_LINE_SWITCH, "a", "all", "show all partitions (even hidden / native / etc)",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "g", "generic", "enable generic product support", wxCMD_LINE_VAL_NONE,
         0},
        {wxCMD_LINE_SWITCH, "r", "rate", "enable transfer rate estimates", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "m", "multiple",
         "enable multiple device selector (warning: experimental)", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "x", "expert", "enable eXpert mode (-agr) (1337)", wxCMD_LINE_VAL_NONE,
         0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };

    wxCmdLineParser parser;
    parser.SetCmdLine(argc, argv);
    parser.SetDesc(table);
    // A rejected switch shows the usage; start-up goes on with what was found.
    (void)parser.Parse(true);

    const bool expert = parser.Found("x");
    options.all = expert || parser.Found("a");
    options.generic = expert || parser.Found("g");
    options.rate = expert || parser.Found("r");
    options.multiple = parser.Found("m");
    options.letters =
        wxString::Format("%s%s%s%s", options.all ? "a" : "", options.generic ? "g" : "",
                         options.rate ? "r" : "", options.multiple ? "m" : "");
}

wxString CApp::GetWorkingDir()
{
    wxString folder;
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Read("WorkingDir", &folder);
    return folder;
}
