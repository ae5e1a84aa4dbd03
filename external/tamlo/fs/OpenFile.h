#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <cstdio>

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

// As OpenRegularFile, for the entry of that name in the folder open as
// `folder`; a link there is not followed (ELOOP).
[[nodiscard]] CFileDescriptor OpenRegularFileAt(int folder, const char* name, int& error);

// Creates the file for writing, or empties the one there. A symbolic link
// at the path is not followed (the system's error, ELOOP), so a file that
// is written lands on the path itself and never where a link leads.
[[nodiscard]] CFileDescriptor CreateNoFollow(const wxString& path, int& error);

// Creates a new file, for reading and writing, in the folder open as
// `folder`. Whatever stands at the name already, a link too, stays as it is
// (EEXIST): the file written is the one made here.
[[nodiscard]] CFileDescriptor CreateNewAt(int folder, const wxString& name, int& error);

// The file as a C stream in the mode given, which then owns it; null when
// no stream can be made, and then the file is closed.
[[nodiscard]] std::FILE* ToStream(CFileDescriptor file, const char* mode);

} // namespace Tamlo::FS
