#include "tamlo/app/CApplication.h"

#include "tamlo/app/CSettingsFile.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

namespace Tamlo
{
wxIMPLEMENT_CLASS(CApplication, wxApp);

wxBEGIN_EVENT_TABLE(CApplication, wxApp) wxEND_EVENT_TABLE();

CApplication::CApplication(const wxString& appName) : m_appName(appName) {}

CApplication::~CApplication() = default;

namespace
{
std::optional<wxString>& ConfigDirOverride()
{
    static std::optional<wxString> dir;
    return dir;
}
} // namespace

wxString CApplication::GetConfigDir()
{
    if (ConfigDirOverride())
        return *ConfigDirOverride();
    wxString dir;
    if (!wxGetEnv("XDG_CONFIG_HOME", &dir) || !wxIsAbsolutePath(dir))
        dir = wxFileName::GetHomeDir() + "/.config";
    return dir;
}

std::optional<wxString> CApplication::OverrideConfigDir(std::optional<wxString> dir)
{
    ConfigDirOverride().swap(dir);
    return dir;
}

wxConfigBase* CApplication::CreateSettings(const wxString& appName)
{
    // One file in the user's configuration folder; the read-only file in /etc
    // gives the machine's defaults. Every writer flushes after writing, so a
    // crash loses no setting.
    const wxString dir = GetConfigDir();
    {
        wxLogNull quiet; // a folder that cannot be made shows up as unsaved settings only
        if (!wxFileName::DirExists(dir))
            wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
    }
    return new CSettingsFile(appName, "Orvane", dir + "/" + appName + ".conf",
                             "/etc/" + appName + ".conf");
}

bool CApplication::OnInit()
{
    m_minFrameSize = wxSize(100, 50);
    SetVendorName("Orvane");
    SetAppName(m_appName);

    delete wxConfigBase::Set(CreateSettings(m_appName));
    m_config = wxConfigBase::Get();

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxXmlResource::Get()->InitAllHandlers();
    return true;
}

int CApplication::OnExit()
{
    delete wxConfigBase::Set(nullptr);
    m_config = nullptr;
    return wxApp::OnExit();
}
} // namespace Tamlo
