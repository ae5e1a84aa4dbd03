#pragma once

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/OpenFile.h"

#include <string>

namespace Tamlo::Zip
{

// Reaches files below an open folder one folder at a time: each folder of a
// path is entered from its parent, never through a link (FS::EnterFolderAt),
// and made first where it is missing when asked, so that a symbolic link on
// the way, or a file where a folder should be, fails (ELOOP, ENOTDIR) instead
// of leading out of the tree. Every path is walked from the top, so a folder
// that another process swapped for a link after an earlier file was written
// into it is found too. Besides the top folder, at most two folders are open
// however deep a path goes.
class CFoldersBelow
{
public:
    // top must stay open while this object lives. missing says whether a
    // missing folder on the way is made or fails (ENOENT).
    CFoldersBelow(const FS::CFileDescriptor& top, FS::Missing missing);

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
    const FS::Missing m_missing;
};

} // namespace Tamlo::Zip
