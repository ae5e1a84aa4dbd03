#pragma once

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>

class wxConfigBase;

namespace Tamlo
{
// Application base: sets the vendor and application names, makes the
// settings store for them and registers the image and XRC handlers. The
// settings store is the toolkit's global one; OnExit detaches and deletes it.
class CApplication : public wxApp
{
public:
    explicit CApplication(const wxString& appName);
    ~CApplication() override;

    // Always true.
    bool OnInit() override;
    int OnExit() override;

    wxConfigBase* GetConfig() const { return m_config; }
    const wxSize& GetMinFrameSize() const { return m_minFrameSize; }

    // Where the settings file lives: $XDG_CONFIG_HOME, else ~/.config.
    static wxString GetConfigDir();
    // Puts a folder in the place of the one GetConfigDir finds, or, given
    // nothing, lets it look again; returns the folder that stood there. A
    // seam for tests; the README says why they do not set the environment.
    static std::optional<wxString> OverrideConfigDir(std::optional<wxString> dir);
    // The settings store of the application name: "<name>.conf" in the
    // configuration folder (made when missing), over "/etc/<name>.conf";
    // a CSettingsFile, so values are taken literally.
    static wxConfigBase* CreateSettings(const wxString& appName);

private:
    wxString m_appName;
    wxConfigBase* m_config = nullptr;
    wxSize m_minFrameSize;

    wxDECLARE_CLASS(CApplication);
    wxDECLARE_EVENT_TABLE();
};
} // namespace Tamlo
