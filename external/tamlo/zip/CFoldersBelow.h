#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <string>

namespace Tamlo::Zip
{

// Reaches files below an open folder one folder at a time: each folder of a
// path is entered from its parent with openat(O_DIRECTORY | O_NOFOLLOW), and
// made first where it is missing when asked, so that a symbolic link on the
// way, or a file where a folder should be, fails (ELOOP, ENOTDIR) instead of
// leading out of the tree. Every path is walked from the top, so a folder
// that another process swapped for a link after an earlier file was written
// into it is found too. Besides the top folder, at most two folders are open
// however deep a path goes.
class CFoldersBelow
{
public:
    enum class Folders
    {
        Enter,
        Make
    };

    // top must stay open while this object lives.
    CFoldersBelow(const FS::CFileDescriptor& top, Folders folders);

    // Opens the folder at the path for reaching files below it: a link there
    // is not followed (ELOOP) and anything but a folder fails (ENOTDIR).
    [[nodiscard]] static FS::CFileDescriptor OpenFolder(const wxString& path, int& error);
    // A descriptor of its own for the folder open as `held`, which stays
    // open as it was: the same folder, whatever stands at its path now.
    [[nodiscard]] static FS::CFileDescriptor OpenFolder(int held, int& error);

    // Creates the file at path below the top folder ('/' between its parts,
    // none empty or "."), for writing. Whatever is already there fails, a
    // link too (EEXIST): no file is written twice or through a link.
    [[nodiscard]] FS::CFileDescriptor CreateFile(const std::string& path, int& error) const;
    // Opens the regular file at path below the top folder for reading; a
    // link there fails (ELOOP), and error 0 says that it is no regular file.
    [[nodiscard]] FS::CFileDescriptor OpenFile(const std::string& path, int& error) const;

private:
    // The folder that EnterFolderOf entered, or the top when it entered none.
    int Inside(const FS::CFileDescriptor& entered) const;
    // The folder that holds the last part of path, entered from the top
    // (none for the top itself), and that part's name; error tells why a
    // folder on the way could not be entered.
    FS::CFileDescriptor EnterFolderOf(const std::string& path, std::string& name, int& error) const;

    const FS::CFileDescriptor& m_top;
    const Folders m_folders;
};

} // namespace Tamlo::Zip
