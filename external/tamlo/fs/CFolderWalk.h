#pragma once

#include <wx/string.h>

#include <cstddef>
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
// an entry like a file, so the walk stays inside the tree.
class CFolderWalk
{
public:
    CFolderWalk() = default;
    virtual ~CFolderWalk() = default;
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;

    // Walks the folder (a link at the path is not followed). 0 when every
    // entry was visited; else the error number of the first folder that
    // could not be opened or read, or the first that a visit returned.
    [[nodiscard]] int Walk(const wxString& folder);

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

    // Reads the entries of the folder just entered, visits those that are
    // no folder, and keeps its subfolders in a new level.
    int Enter(int folder, const std::string& folderPath);

    std::vector<Level> m_levels;
};

} // namespace Tamlo::FS
