#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

namespace Tamlo::FS
{

// An advisory lock (flock) on a folder, held while the object lives. Each
// object opens the folder anew, so two locks in one process exclude each
// other as locks of two processes do.
class CFolderLock
{
public:
    // Takes the lock without waiting. A symbolic link is not followed: a
    // link at the path is no folder and is not locked.
    explicit CFolderLock(const wxString& path);

    // False when the path is no folder, or another holder has the lock.
    bool IsLocked() const { return m_folder.IsOpen(); }
    // True when the locked folder has since been removed; a folder taken
    // from under a new owner before it could lock it shows so.
    bool IsRemoved() const;

private:
    CFileDescriptor m_folder;
};

} // namespace Tamlo::FS
