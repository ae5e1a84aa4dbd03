#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

namespace Tamlo::FS
{

// A new file that is to take the place of the file at a path, or to be the
// first there. It is made beside that path under a name of its own, so that
// the rename stays in one folder and the old file stays whole until the new
// one is complete. It gets the mode that any new file gets, or, when it takes
// an existing file's place, that file's mode. Unless Commit put it in place,
// it is removed when the object goes.
class CReplacementFile
{
public:
    // target: where the file is to land, links already followed.
    explicit CReplacementFile(const wxString& target);
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Makes the new file and opens it for writing. The caller owns the
    // descriptor and closes it before Commit. When the file cannot be made,
    // the descriptor is not open and error holds the system's error number.
    [[nodiscard]] CFileDescriptor Create(int& error);
    // Puts the new file in the target's place: 0, or the system's error
    // number with the target as it was.
    [[nodiscard]] int Commit();

private:
    wxString m_target;
    wxString m_path; // the new file while it is not in place
};

} // namespace Tamlo::FS
