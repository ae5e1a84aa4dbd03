#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <optional>

namespace Tamlo::FS
{

// A new file that is to take the place of the file at a path, or to be the
// first there. Links at the path are followed to the end of their chain, so
// that a link stays a link; only a regular file there is replaced, or a
// missing name in an existing folder written. The new file is made in the
// target's folder under a short hidden name, ".pellor-" and six random
// characters: the rename stays in one folder, a target's name of any length
// the system allows leaves room for it, and the old file stays whole until
// the new one is complete. Unless Commit put it in place, it is removed when
// the object goes.
class CReplacementFile
{
public:
    // The error number for a target that is neither a regular file, nor a
    // folder (EISDIR), nor missing.
    static constexpr int NotRegularFile = -1;

    // What Commit did: 0 or the error number of the step that failed, and
    // whether the new file had taken the target's place by then. Only the
    // folder's sync comes after that.
    struct Committed
    {
        int error;
        bool inPlace;
    };

    // The error numbers that syncs of the new file and of its folder give
    // instead of the system's while they stand (0: the system's). For tests.
    struct SyncFailures
    {
        int file = 0;
        int folder = 0;
    };

    // path: where the file is to land, as the user names it.
    explicit CReplacementFile(const wxString& path);
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // The words for an error number of Create or Commit.
    static wxString Reason(int error);

    // Finds where the file lands, makes the new file there and opens it for
    // writing. When that fails, the descriptor is not open and error tells
    // why.
    [[nodiscard]] CFileDescriptor Create(int& error);
    // Puts the written file in the target's place in the order after which
    // a crash leaves either the old file or the new one whole: the replaced
    // file's mode, the file synced, closed, renamed over the target, the
    // folder synced. A file system that cannot sync a folder (EINVAL) is not
    // a failure.
    [[nodiscard]] Committed Commit(CFileDescriptor file);

    // Puts failures in the place of the system's syncs, or, given nothing,
    // lets the system sync again; returns what stood before.
    static std::optional<SyncFailures> OverrideSyncFailures(std::optional<SyncFailures> failures);

private:
    wxString m_path;
    wxString m_target; // where the path leads, found by Create
    wxString m_new;    // the new file while it is not in place
};

} // namespace Tamlo::FS
