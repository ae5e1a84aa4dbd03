#pragma once

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CZip.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// CZip packs from and unpacks into folders that are open; the tests name
// them by path, as the program's callers did before they held them open.
namespace TestSupport
{

// The folder at the path, made first when missing, open as CZip takes it;
// not open when it cannot be (a link there, say).
inline Tamlo::FS::CFileDescriptor OpenFolder(const wxString& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path.fn_str().data()), ignored);
    int error = 0;
    return Tamlo::FS::EnterFolderAt(AT_FDCWD, path.fn_str(), Tamlo::FS::Links::NotFollowed,
                                    Tamlo::FS::Missing::Fail, error);
}

// Unpacks into the folder at the path, made first when missing.
inline int32_t UnzipInto(Tamlo::Zip::CZip& zip, const wxString& folder)
{
    return zip.Unzip(OpenFolder(folder), folder);
}

inline int32_t UnzipInto(Tamlo::Zip::CZip& zip, const wxString& folder,
                         const Tamlo::Zip::CZip::UnzipRules& rules)
{
    return zip.Unzip(OpenFolder(folder), folder, rules);
}

inline int32_t UnzipInto(Tamlo::Zip::CZip&& zip, const wxString& folder)
{
    return UnzipInto(zip, folder);
}

// Packs files given by their full paths, named below the folder.
inline int32_t ZipBelow(Tamlo::Zip::CZip& zip, const wxArrayString& files, const wxString& folder)
{
    const size_t below = Tamlo::FS::WithSeparator(folder).length();
    wxArrayString names;
    for (const wxString& file : files)
    {
        names.Add(file.Mid(below));
    }
    return zip.Zip(names, OpenFolder(folder));
}

inline int32_t ZipBelow(Tamlo::Zip::CZip&& zip, const wxArrayString& files, const wxString& folder)
{
    return ZipBelow(zip, files, folder);
}

// Whether the folder holds nothing (a missing one neither).
inline bool IsEmptyFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    return !std::filesystem::exists(folder, ignored) || std::filesystem::is_empty(folder, ignored);
}

// The names in the folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace TestSupport
