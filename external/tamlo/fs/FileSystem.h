#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

// The few file-system operations that the program needs. Every function
// reports failure by its result only.
namespace Tamlo::FS
{

// The folder's path with the native separator at its end, added only when
// it is not there.
wxString WithSeparator(const wxString& folder);
// The path without the separators at its end; the root folder stays "/".
wxString WithoutSeparators(const wxString& path);
// True when the path names an existing folder (with or without a trailing separator).
bool DirExists(const wxString& path);
// True when the path names an existing file.
bool FileExists(const wxString& path);
// Makes the folder and its missing parents from the second folder level down;
// true when the folder exists afterwards, else errno says why. The cost grows
// with the path's length, not with its square.
bool MakeDirRecursive(const wxString& path);
// Removes a folder with everything in it; true when it is gone or was not
// there. Refuses paths of 3 characters or fewer and any spelling of the root
// folder. Symbolic links are removed as entries; what they point to is never
// touched. One folder is open at a time, however deep the tree.
bool RemoveDirRecursive(const wxString& path);
// Removes the folder open as `folder` with everything in it, walking from
// that descriptor, and then the folder itself at its path, as long as the
// path still names that very folder (else ENOENT). 0, also for a folder that
// was removed meanwhile, or the error number of what could not be removed.
[[nodiscard]] int RemoveFolder(int folder, const wxString& path);
// Whether the folder open as `folder` holds no entry; false with error set
// when it cannot be read.
[[nodiscard]] bool IsEmptyFolder(int folder, int& error);
// Adds the full paths of the folder's files, in its subfolders too: every
// entry that is no folder, links included and not followed. Entries whose
// name begins with a point are left out, with all that hidden folders hold.
// 0, or the error number of the first folder that could not be opened or
// read; files then holds what was found before. One folder is open at a
// time, however deep the tree.
[[nodiscard]] int ListFiles(const wxString& folder, wxArrayString& files);
// The same for the folder open as `folder`, its files named below `path`.
[[nodiscard]] int ListFiles(int folder, const wxString& path, wxArrayString& files);
bool RemoveFile(const wxString& path);
// The file that a write to the path really lands on: every symbolic link of
// the chain followed, as realpath does, also to a target that does not exist
// yet when its folder does. Empty when there is no such place (the target's
// folder is missing, a loop of links), with the system's error number.
wxString FinalTarget(const wxString& path, int& error);
// Each pointer may be null.
bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification,
                  wxDateTime* creation);
// The invalid date-time when the time cannot be read.
wxDateTime GetModificationTime(const wxString& path);
bool SetFileTimes(const wxString& path, const wxDateTime* access, const wxDateTime* modification,
                  const wxDateTime* creation);
// The same for the open file; no file system here keeps a creation time to set.
wxDateTime ModificationTimeOf(int file);
bool SetFileTimesOf(int file, const wxDateTime* access, const wxDateTime* modification);

} // namespace Tamlo::FS
