#pragma once

#include "tamlo/zip/IZip.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

class wxDateTime;
class wxZipEntry;

namespace Tamlo::Zip
{

// Packs files into a bank archive (a zip of stored entries) and unpacks one
// into a folder. Results: Done, Failed or Cancelled.
class CZip
{
public:
    enum Result : int32_t
    {
        Done = 0,
        Failed = 1,
        Cancelled = 2
    };

    // Archives from elsewhere are refused beyond these.
    static constexpr size_t MaxEntries = 1000;
    static constexpr int64_t MaxEntrySize = 1024 * 1024;

    // progress is not owned and must not be null.
    CZip(const wxString& archive, IZip* progress);

    // Replaces the archive with one holding the files, named relative to
    // baseFolder, in list order. A symbolic link at the archive's path stays:
    // the archive is written beside the link's final target, under a
    // temporary name, and renamed over it only on success, with the mode of
    // the file it replaces.
    [[nodiscard]] int32_t Zip(const wxArrayString& files, const wxString& baseFolder);
    // Writes every file entry below targetFolder with its time. Entries whose
    // names would leave the folder, two entries landing on one file, and
    // archives past the limits are refused before anything is written.
    [[nodiscard]] int32_t Unzip(const wxString& targetFolder);

    // An entry as bank archives store it: stored, with the file's time (the
    // current time when it is invalid) and the one-byte extra field "1" when
    // the DOS date-time drops part of that time, else "0".
    static std::unique_ptr<wxZipEntry> MakeEntry(const wxString& name, const wxDateTime& time);

private:
    wxString m_archive;
    IZip* m_progress;
};

} // namespace Tamlo::Zip
