#pragma once

#include "tamlo/zip/IZip.h"

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxDateTime;
class wxZipEntry;
class wxZipInputStream;
class wxZipOutputStream;

namespace Tamlo::FS
{
class CFileDescriptor;
class CReplacementFile;
} // namespace Tamlo::FS

namespace Tamlo::Zip
{

class CDescriptorInputStream;
class CDescriptorOutputStream;
class CFoldersBelow;
struct ListedEntry;
struct StoredEntry;

// Packs files into a bank archive (a zip of stored entries) and unpacks one
// into a folder. Zip and Unzip give their results as the numbers callers
// know, 0, 1 or 2 (Done, Failed, Cancelled); after Failed, GetProblem says
// what went wrong.
class CZip
{
public:
    enum Result : int32_t
    {
        Done = 0,
        Failed = 1,
        Cancelled = 2
    };

    // Why the last call failed: the archive itself (damaged, missing, past a
    // limit), more files than the caller takes, or the system while reading
    // or writing, in the system's words (GetReason). NotSynced: the new
    // archive took the old one's place, but the system could not put its
    // folder on disk (GetReason).
    enum class Problem
    {
        None,
        Corrupt,
        TooManyFiles,
        CannotRead,
        CannotWrite,
        NotSynced
    };

    // Archives from elsewhere are refused beyond these (hidden and folder
    // entries count as much as files). A central directory is refused,
    // before any of it is read, when it claims more bytes than the records
    // of its entries can take.
    static constexpr size_t MaxEntries = 1000;
    static constexpr int64_t MaxEntrySize = 1024 * 1024;
    // The folders that the files written need below the target folder, each
    // counted once. A bank needs a few; every folder costs a disk block and
    // time to make and to remove, and without a bound every two bytes of a
    // name could make one. This leaves room for two chains as deep as a path
    // can go (about 2,000 folders each).
    static constexpr size_t MaxFolders = 4096;

    // A file that the last Unzip wrote whole: its path below the target
    // folder, '/' between its parts, and its size in bytes.
    struct WrittenFile
    {
        wxString path;
        int64_t size;
    };

    // What Unzip takes from an archive, within the limits above.
    struct UnzipRules
    {
        // Files written at most, and bytes in each.
        size_t maxFiles;
        int64_t maxFileSize;
        // Entries with a part of their path that begins with "." are then
        // neither counted nor written.
        bool skipHidden;
    };

    // progress is not owned and must not be null.
    CZip(const wxString& archive, IZip* progress);

    // Replaces the archive with one holding the files, in list order,
    // through a CReplacementFile: a symbolic link at the archive's path
    // stays, only a regular file at its end is replaced, and that only when
    // the new archive is whole and on disk, with the replaced file's mode.
    // Each file is named by its path below baseFolder ('/' between the
    // parts), an open folder through which it is read: a link on the way or
    // at its end fails the call, and so does anything but a regular file.
    [[nodiscard]] int32_t Zip(const wxArrayString& files, const FS::CFileDescriptor& baseFolder);
    // Writes every file entry, with its time, below targetFolder, an open
    // folder whose path, targetPath, the rest of the program reaches the
    // files by. Entries whose names would leave the folder or are longer
    // than the system takes below that path, two entries landing on one
    // file, a directory that the toolkit would list otherwise than it was
    // checked, and archives past the limits or the rules are refused before
    // anything is written. The entries written are the ones checked: an
    // entry that the second reading lists otherwise fails the call as
    // Corrupt before any of its bytes is written. Files are made new, and
    // each folder on their way is made or entered one at a time: a file
    // already there, a link, or a file where a folder should be fails
    // (CannotWrite). Only a regular file is read; anything else fails at
    // once.
    [[nodiscard]] int32_t Unzip(const FS::CFileDescriptor& targetFolder,
                                const wxString& targetPath);
    [[nodiscard]] int32_t Unzip(const FS::CFileDescriptor& targetFolder, const wxString& targetPath,
                                const UnzipRules& rules);
    // Whether Zip can create the archive where it really lands: a file is
    // made there as Zip makes its temporary archive, and removed at once.
    [[nodiscard]] bool CanCreate();

    Problem GetProblem() const { return m_problem; }
    // The system's reason for CannotRead and CannotWrite; empty otherwise.
    const wxString& GetReason() const { return m_reason; }
    // Files that the last Unzip found in the archive's directory, counted as
    // its rules say; 0 when it could not read that far.
    size_t GetFileCount() const { return m_fileCount; }
    // The files that the last Unzip wrote, in the archive's order.
    const std::vector<WrittenFile>& GetWrittenFiles() const { return m_written; }

    // An entry as bank archives store it: stored, with the file's time (the
    // current time when it is invalid) and the one-byte extra field "1" when
    // the DOS date-time drops part of that time, else "0".
    static std::unique_ptr<wxZipEntry> MakeEntry(const wxString& name, const wxDateTime& time);

    // For tests: a function that Unzip calls once it has read the archive's
    // directory, before the toolkit lists it, where another process could
    // change the archive's bytes; given nothing, none is called. Returns
    // what stood there.
    static std::optional<std::function<void()>>
    OverrideDirectoryRead(std::optional<std::function<void()>> hook);

private:
    Result Fail(Problem problem, int systemError = 0);
    Result FailReplacing(int error, Problem problem = Problem::CannotWrite);
    // A file that could not be opened for reading (error 0: it is not a
    // regular file).
    Result FailReading(int error);
    // The archive's bytes ran out or did not add up: damaged, unless the
    // system failed to read them.
    Result FailArchive(const CDescriptorInputStream& in);
    // Tells the callback how far the call got; true when it asks to cancel.
    bool ReportProgress(double done, double total);

    // The steps of Zip, in order.
    double CollectSize(const wxArrayString& files, const CFoldersBelow& base);
    Result WriteEntries(const wxArrayString& files, const CFoldersBelow& base,
                        CDescriptorOutputStream& out, double total);
    Result CopyIntoEntry(CDescriptorInputStream& in, wxZipOutputStream& zip,
                         const CDescriptorOutputStream& out, std::vector<char>& buffer,
                         double& before, double total);
    Result MoveIntoPlace(FS::CReplacementFile& archive, FS::CFileDescriptor file);

    // The steps of Unzip, in order; the archive's rules are checked between
    // the list and the extraction.
    std::unique_ptr<CDescriptorInputStream> OpenArchive();
    Result List(CDescriptorInputStream& in, const wxString& targetPath,
                std::vector<StoredEntry>& stored, std::vector<ListedEntry>& entries);
    Result Extract(CDescriptorInputStream& in, const std::vector<ListedEntry>& entries,
                   const FS::CFileDescriptor& targetFolder, const UnzipRules& rules);
    Result ExtractEntry(CDescriptorInputStream& in, wxZipInputStream& zip, const wxZipEntry& entry,
                        const ListedEntry& checked, const CFoldersBelow& target, uint32_t before,
                        uint32_t total);
    Result CopyEntry(CDescriptorInputStream& in, wxZipInputStream& zip, const wxZipEntry& entry,
                     wxFileOffset size, CDescriptorOutputStream& out, uint32_t before,
                     uint32_t total);

    wxString m_archive;
    IZip* m_progress;
    Problem m_problem = Problem::None;
    wxString m_reason;
    size_t m_fileCount = 0;
    std::vector<WrittenFile> m_written;
};

} // namespace Tamlo::Zip
