/*
 * Lists and walks bank folders through two function-local statics that tests can set: an error
 * number that, while set, is returned by every listing and walk instead of the system's result,
 * and a call run at the start of each walk. Each Override function swaps the new value in and
 * returns the old one, so a caller can put it back.
 */
#include "queue/FolderListing.h"

#include "tamlo/fs/CFolderWalk.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>

namespace Queue
{
namespace
{
std::optional<int>& ListingErrorOverride()
{
    static std::optional<int> error;
    return error;
}

std::optional<std::function<void()>>& BeforeWalk()
{
    static std::optional<std::function<void()>> call;
    return call;
}
} // namespace

int ListFolderFiles(int folder, const wxString& path, wxArrayString& files)
{
    files.clear();
    const int error = ListingErrorOverride() ? *ListingErrorOverride()
                                             : Tamlo::FS::ListFiles(folder, path, files);
    if (error != 0)
    {
        // A listing that failed part way may already have added paths; they are dropped so that
        // files is empty on every error.
        files.clear();
        return error;
    }
    files.Sort();
    return 0;
}

int WalkFolder(Tamlo::FS::CFolderWalk& walk, int folder)
{
    if (BeforeWalk())
        (*BeforeWalk())();
    // With an error set, walk.Walk is not called at all, but the call before the walk still runs.
    return ListingErrorOverride() ? *ListingErrorOverride() : walk.Walk(folder);
}

wxString ListingFailure(int error)
{
    return "Could not list the bank's files: " + wxSysErrorMsgStr(error);
}

std::optional<int> OverrideListingError(std::optional<int> error)
{
    ListingErrorOverride().swap(error);
    return error;
}

std::optional<std::function<void()>> OverrideBeforeWalk(std::optional<std::function<void()>> call)
{
    BeforeWalk().swap(call);
    return call;
}
} // namespace Queue
