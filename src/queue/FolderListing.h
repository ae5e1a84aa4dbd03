#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <optional>

namespace Tamlo::FS
{
class CFolderWalk;
}

namespace Queue
{
// Fills files with the full paths of every file in the folder open as
// `folder` and its subfolders, named below `path`, hidden entries left out,
// sorted by path so that archives and the send order are reproducible. 0, or
// the error number of a folder that could not be listed: then files is
// empty, since a part of a bank is no bank.
[[nodiscard]] int ListFolderFiles(int folder, const wxString& path, wxArrayString& files);

// Walks the folder open as `folder` with the walk given: 0, or the error
// number with which the walk ended.
[[nodiscard]] int WalkFolder(Tamlo::FS::CFolderWalk& walk, int folder);

// The text that tells a failed listing, with the system's reason.
wxString ListingFailure(int error);

// Makes every listing from now on fail with the error number given, as the
// system's read of a folder would, or, given nothing, list for real again;
// returns the error that stood there. For tests: a folder that the system
// fails to read is hard to come by.
std::optional<int> OverrideListingError(std::optional<int> error);

// Calls the function at the start of every walk from now on, or, given
// nothing, none; returns the function that stood there. For tests: another
// process may change the folder just before its files are read.
std::optional<std::function<void()>> OverrideBeforeWalk(std::optional<std::function<void()>> call);
} // namespace Queue
