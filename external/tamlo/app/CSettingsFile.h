#pragma once

#include <wx/fileconf.h>
#include <wx/string.h>

#include <string>

namespace Tamlo
{
// The application's settings file. Values are read and written as they stand
// ("$HOME" stays "$HOME"). A settings file that is a symbolic link is written
// where the link leads, so the link stays and the real file keeps its mode;
// a link that leads nowhere a file can be written, or anything but a regular
// file at its end, is left as it is and the save fails. A save replaces the
// file whole through a new file beside it, so a failed save leaves the old
// file and no stray copy; the failure is kept for the program to tell the
// user. A file that stood but could not be read at start is never replaced
// in that run: its settings were not read, and a save would lose them.
class CSettingsFile : public wxFileConfig
{
public:
    // path: the settings file; globalPath: the read-only file of defaults.
    CSettingsFile(const wxString& appName, const wxString& vendorName, const wxString& path,
                  const wxString& globalPath);
    // Saves one last time, silently: nobody is left to tell.
    ~CSettingsFile() override;

    // Writes the file when its text changed since it was read or last
    // written; false when that failed, or when the file was written but the
    // system could not put its folder on disk.
    bool Flush(bool currentOnly = false) override;

    // Why the last save failed, in words for the user, the first time it is
    // asked in this run; empty when the last save worked or a failure was
    // already told.
    [[nodiscard]] wxString TakeSaveFailure();

private:
    // The text of the file as a save would write it.
    std::string Text();
    // The failure told when the settings could not be written, for a reason.
    wxString CouldNotSave(const wxString& reason) const;

    wxString m_path;         // as the user knows it: a link is followed at each save
    std::string m_saved;     // the text the file holds, as far as this object knows
    wxString m_failure;      // the last save's failure, empty after a save that worked
    int m_unreadAtStart = 0; // the error that reading the file met at start, or 0
    bool m_told = false;
};
} // namespace Tamlo
