#pragma once

#include "tamlo/fs/CHeldFolder.h"

#include <wx/string.h>

#include <memory>
#include <vector>

namespace Tamlo::FS
{
class CTransferFolder;
}

// The folder in which one bank transfer keeps its program files: a folder of
// its own, ".bank_in_progress" and a unique ending, in the program's private
// temporary folder, held open and locked as Tamlo::FS::CTransferFolder says.
// Everything the transfer does in it goes through its descriptor; its path
// serves texts only. Remove, or destroying the record, removes the folder.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Removes what ended transfers left (folders whose lock is free), then
    // makes and locks a new empty folder; once a record. False when it
    // cannot be made; no folder of its tries is left then.
    [[nodiscard]] bool Create();

    const wxString& GetPath() const { return m_path; }
    // The folder, open since it was made, for the steps that work below it;
    // its descriptor is -1 while none is.
    Tamlo::FS::CHeldFolder GetFolder() const;
    bool IsCreated() const { return m_created; }
    // Why the last Create failed, as "<folder>: <reason>"; empty when it
    // did not fail.
    const wxString& GetFailure() const { return m_failure; }
    // Removes the folder at the end of its transfer, while still holding it.
    // One that stays is a left-over: told among the notices, and no later
    // start tells it again in this run.
    void Remove();

    // What ended transfers left and Create could not remove, and the
    // folder itself when Remove could not remove it: a text for each folder,
    // naming it and the reason, only the first time in a run that the
    // folder stays.
    const std::vector<wxString>& GetLeftOverNotices() const { return m_notices; }

    // The program's private folder inside the system's temporary folder, in
    // which the transfer folders are made; made when missing, empty when it
    // cannot be made or is not to be used.
    static wxString PrivateFolder();

private:
    // Tells a folder that stays, unless it was told before in this run.
    void TellLeftOver(const wxString& path, int error);

    wxString m_path;
    bool m_created = false;
    wxString m_failure;
    std::vector<wxString> m_notices;
    std::unique_ptr<Tamlo::FS::CTransferFolder> m_folder;
};
