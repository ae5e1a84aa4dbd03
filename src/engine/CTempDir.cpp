#include "engine/CTempDir.h"

#include "tamlo/fs/CPrivateTempFolder.h"
#include "tamlo/fs/CTransferFolder.h"

#include <wx/log.h>

#include <set>

namespace
{
// The name of the program's private folder, before the user's number.
const char* const kPrivateFolderName = "pellor-manager";
// What the name of every transfer folder begins with.
const char* const kNamePrefix = ".bank_in_progress";

// The left-overs told so far in this run: every start tries them again, and
// one that stays is told once.
std::set<wxString>& ToldLeftOvers()
{
    static std::set<wxString> told;
    return told;
}
} // namespace

CTempDir::CTempDir() = default;

CTempDir::~CTempDir()
{
    // Removed while still locked: nobody else starts on it half-removed.
    // What cannot be removed is left; a later transfer clears it.
    if (m_folder)
        (void)m_folder->Remove();
}

Tamlo::FS::CHeldFolder CTempDir::GetFolder() const
{
    return Tamlo::FS::CHeldFolder(m_folder ? m_folder->GetDescriptor() : -1, m_path);
}

wxString CTempDir::PrivateFolder()
{
    const Tamlo::FS::CPrivateTempFolder folder(kPrivateFolderName);
    wxString reason;
    return folder.Make(reason) ? folder.GetPath() : wxString();
}

bool CTempDir::Create()
{
    const Tamlo::FS::CPrivateTempFolder privateFolder(kPrivateFolderName);
    wxString reason;
    std::vector<Tamlo::FS::CTransferFolder::LeftOver> stuck;
    m_folder = Tamlo::FS::CTransferFolder::Take(privateFolder, kNamePrefix, reason, &stuck);
    m_created = m_folder != nullptr;
    if (m_created)
        m_path = m_folder->GetPath();
    m_failure = m_created ? wxString() : privateFolder.GetPath() + ": " + reason;
    for (const auto& leftOver : stuck)
        TellLeftOver(leftOver.path, leftOver.error);
    return m_created;
}

void CTempDir::Remove()
{
    if (!m_folder)
        return;
    const int error = m_folder->Remove();
    m_folder.reset();
    if (error != 0)
        TellLeftOver(m_path, error);
}

void CTempDir::TellLeftOver(const wxString& path, int error)
{
    if (ToldLeftOvers().insert(path).second)
        m_notices.push_back("Could not remove the left-over working folder " + path + ": " +
                            wxSysErrorMsgStr(error));
}
