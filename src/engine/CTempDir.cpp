#include "engine/CTempDir.h"

#include "tamlo/fs/CPrivateTempFolder.h"
#include "tamlo/fs/CTransferFolder.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>

namespace
{
// The name of the program's private folder, before the user's number.
const char* const kPrivateFolderName = "pellor-manager";
// What the name of every transfer folder begins with.
const char* const kNamePrefix = ".bank_in_progress";
} // namespace

CTempDir::CTempDir() = default;

CTempDir::~CTempDir()
{
    wxLogNull quiet; // what cannot be removed is left; a later transfer clears it
    // Removed while still locked: nobody else starts on it half-removed.
    if (m_created && Tamlo::FS::DirExists(m_path))
        Tamlo::FS::RemoveDirRecursive(m_path);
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
    m_folder = Tamlo::FS::CTransferFolder::Take(privateFolder, kNamePrefix, reason);
    m_created = m_folder != nullptr;
    if (m_created)
        m_path = m_folder->GetPath();
    m_failure = m_created ? wxString() : privateFolder.GetPath() + ": " + reason;
    return m_created;
}
