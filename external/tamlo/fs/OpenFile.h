#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

// Opening files that come from outside, or land where others may have put
// something, without the surprises a plain open has there. When the
// descriptor is not open, error tells why.
namespace Tamlo::FS
{

// Opens a file for reading only when it is a regular file, links followed.
// Opening without waiting keeps a FIFO from blocking the caller until a
// writer comes; checking the file that was opened leaves no gap between a
// check and the open. The error number, or 0 for "not a regular file".
[[nodiscard]] CFileDescriptor OpenRegularFile(const wxString& path, int& error);

// Creates the file for writing, or empties the one there. A symbolic link
// at the path is not followed (the system's error, ELOOP), so a file that
// is written lands on the path itself and never where a link leads.
[[nodiscard]] CFileDescriptor CreateNoFollow(const wxString& path, int& error);

} // namespace Tamlo::FS
