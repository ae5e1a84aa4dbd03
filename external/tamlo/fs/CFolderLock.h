#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <optional>

namespace Tamlo::FS
{

// An advisory lock (flock) on a folder, held while the object lives. Each
// object opens the folder anew, so two locks in one process exclude each
// other as locks of two processes do.
class CFolderLock
{
public:
    enum class State
    {
        Locked,
        // Another holder has the lock.
        Held,
        // The folder's file system takes no folder locks: every failure of
        // the lock other than "held" (ENOLCK, EOPNOTSUPP, and EBADF on NFS,
        // where a folder cannot be opened for writing).
        Unsupported,
        // Nothing to lock: no folder at the path, or it cannot be opened.
        NoFolder,
    };

    // Takes the lock without waiting. A symbolic link is not followed: a
    // link at the path is no folder and is not locked.
    explicit CFolderLock(const wxString& path);

    State GetState() const { return m_state; }
    bool IsLocked() const { return m_state == State::Locked; }
    // The error number of the open or the lock that failed, else 0.
    int GetError() const { return m_error; }
    // The folder as it was opened, locked or not; -1 when it could not be
    // opened.
    int GetDescriptor() const { return m_folder.Get(); }
    // True when the locked folder has since been removed; a folder taken
    // from under a new owner before it could lock it shows so.
    bool IsRemoved() const;

    // Makes every lock taken from now on fail with the error number given,
    // as the system's lock would, or, given nothing, lock for real again;
    // returns the error that stood there. For tests: file systems without
    // folder locks are rare on a test machine.
    static std::optional<int> OverrideLockError(std::optional<int> error);

private:
    CFileDescriptor m_folder;
    State m_state = State::NoFolder;
    int m_error = 0;
};

} // namespace Tamlo::FS
