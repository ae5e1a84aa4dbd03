#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tamlo::FS
{

// Walks a folder tree depth first with one folder open at a time, however
// deep the tree: a folder's entries are read whole before the walk goes on,
// a subfolder is entered through its parent's descriptor and left through
// its "..", which must be the very folder the walk came from. So time and
// memory grow with the number of entries, not with the square of the depth,
// and no limit on open files is reached. Links are never followed: a link is
// an entry like a file, and a folder that has become a link since its parent
// was read is not entered (ENOTDIR). Nor is a folder on another file system
// than the top (EXDEV): one mounted inside the tree is no part of it. So the
// walk stays inside the tree.
class CFolderWalk
{
public:
    CFolderWalk() = default;
    virtual ~CFolderWalk() = default;
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;

    // Walks the folder at the path: a link there is not followed, also when
    // the path ends in separators. 0 when every entry was visited; else the
    // error number of the first folder that could not be opened or read, or
    // the first that a visit returned.
    [[nodiscard]] int Walk(const wxString& folder);
    // Walks the folder open as `folder`, through a descriptor of its own:
    // the caller's stays as it was. Results as above.
    [[nodiscard]] int Walk(int folder);

    // Makes every subfolder of that name look like the top of another file
    // system, as a folder mounted there does, or, given nothing, lets each
    // folder be what it is; returns the name that stood there. For tests:
    // mounting a folder takes privileges.
    static std::optional<std::string> OverrideMountPoint(std::optional<std::string> name);

protected:
    // Whether the walk takes an entry of that name; a folder not taken is
    // not entered.
    virtual bool Takes(const char* name) const = 0;
    // An entry that is no folder, in the folder open as `folder`, whose path
    // below the folder walked is `folderPath` (empty, or ending in '/').
    // 0 to go on, or an error number that ends the walk.
    virtual int OnFile(int folder, const std::string& folderPath, const char* name) = 0;
    // A folder whose entries have all been visited, named from its parent,
    // which is open as `parent`. 0 to go on, or an error number.
    virtual int OnFolderDone(int parent, const char* name) = 0;

private:
    // A folder on the way down from the top: which folder it is, its
    // subfolders still to walk, and its path below the top.
    struct Level
    {
        dev_t device;
        ino_t inode;
        std::vector<std::string> folders;
        std::size_t next;
        std::size_t pathLength;
    };

    // Walks from the top folder, open as `current`.
    int WalkFrom(CFileDescriptor current);
    // Enters the next subfolder of the deepest level.
    int Descend(CFileDescriptor& current, std::string& path);
    // Leaves the deepest level, whose subfolders are all done, for its parent.
    int Ascend(CFileDescriptor& current, std::string& path);
    // Reads the entries of the folder just entered, by that name, visits
    // those that are no folder, and keeps its subfolders in a new level.
    int Enter(int folder, const std::string& name, const std::string& folderPath);

    std::vector<Level> m_levels;
    // The top folder's file system.
    dev_t m_device = 0;
};

} // namespace Tamlo::FS
