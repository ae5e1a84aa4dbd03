#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <cstdio>

// Opening files that come from outside, or land where others may have put
// something, without the surprises a plain open has there, and entering
// folders one at a time. When the descriptor is not open, error tells why.
namespace Tamlo::FS
{

// Whether a symbolic link in a folder's place is followed: in a path that
// the user chose it is, as everywhere in the system; below a held folder
// never, so that nothing reached from it leads out of it.
enum class Links
{
    Follow,
    NotFollowed
};

// Whether a missing folder is made before it is entered.
enum class Missing
{
    Fail,
    Make
};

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

// Opens the folder of that name in the folder open as `folder` (AT_FDCWD:
// the name is a path), for reaching what lies below it. A link there is
// followed only as `links` says, and anything but a folder fails (ENOTDIR,
// a link too where it is not followed). A missing one is made first when `missing` says so; one
// made then, here or by another process a moment before, is entered only as
// itself, never through a link put in its place. error is 0 when the
// folder is open.
[[nodiscard]] CFileDescriptor EnterFolderAt(int folder, const char* name, Links links,
                                            Missing missing, int& error);

// The file as a C stream in the mode given, which then owns it; null when
// no stream can be made, and then the file is closed.
[[nodiscard]] std::FILE* ToStream(CFileDescriptor file, const char* mode);

} // namespace Tamlo::FS
