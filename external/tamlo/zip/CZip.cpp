#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/zip/CDescriptorInputStream.h"
#include "tamlo/zip/CDescriptorOutputStream.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tamlo::Zip
{

namespace
{

constexpr size_t PackChunk = 65536;
// One byte less than the buffer, as archives have always been read.
constexpr size_t UnpackChunk = 65535;

// The DOS time of a zip entry has steps of two seconds; the one-byte extra
// field "1" says that the file's time was one second later.
bool DiffersFromDosTime(const wxDateTime& time)
{
    wxDateTime dos;
    dos.SetFromDOS(time.GetAsDOS());
    return dos != time;
}

bool HasOddSecondMark(const wxZipEntry& entry)
{
    return entry.GetExtraLen() == 1 && entry.GetExtra()[0] == '1';
}

// An entry name must stay below the target folder: no root, no drive and no
// ".." part, whichever separator the archive's maker used. The name is checked
// as stored, because the zip reader quietly drops a leading '/'.
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
    {
        return false;
    }
    if (name.length() >= 2 && name[1] == ':')
    {
        return false;
    }
    size_t start = 0;
    while (start <= name.length())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
        {
            end = name.length();
        }
        if (name.compare(start, end - start, "..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

uint32_t Get16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | (Get16(p + 2) << 16);
}

// Reads the entry names of the central directory as stored. False when the
// directory cannot be found or read, or holds more than maxEntries entries.
bool ReadStoredNames(wxInputStream& in, size_t maxEntries, std::vector<std::string>& names)
{
    constexpr size_t EndRecordSize = 22;
    constexpr size_t MaxCommentSize = 0xFFFF;
    constexpr uint32_t EndSignature = 0x06054B50;
    constexpr uint32_t CentralSignature = 0x02014B50;
    constexpr size_t CentralHeaderSize = 46;

    const wxFileOffset length = in.GetLength();
    if (length < static_cast<wxFileOffset>(EndRecordSize))
    {
        return false;
    }
    const size_t tailSize =
        static_cast<size_t>(std::min<wxFileOffset>(length, EndRecordSize + MaxCommentSize));
    std::vector<uint8_t> tail(tailSize);
    if (in.SeekI(length - tailSize) == wxInvalidOffset ||
        in.Read(tail.data(), tailSize).LastRead() != tailSize)
    {
        return false;
    }
    size_t end = tailSize - EndRecordSize + 1;
    do
    {
        --end;
    } while (end > 0 && Get32(&tail[end]) != EndSignature);
    if (Get32(&tail[end]) != EndSignature)
    {
        return false;
    }
    const size_t count = Get16(&tail[end + 10]);
    const uint32_t directorySize = Get32(&tail[end + 12]);
    const uint32_t directoryOffset = Get32(&tail[end + 16]);
    if (count > maxEntries || static_cast<wxFileOffset>(directoryOffset) + directorySize > length)
    {
        return false;
    }
    std::vector<uint8_t> directory(directorySize);
    if (in.SeekI(directoryOffset) == wxInvalidOffset ||
        (directorySize > 0 && in.Read(directory.data(), directorySize).LastRead() != directorySize))
    {
        return false;
    }
    size_t at = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (at + CentralHeaderSize > directory.size() || Get32(&directory[at]) != CentralSignature)
        {
            return false;
        }
        const size_t nameLength = Get16(&directory[at + 28]);
        const size_t recordSize = CentralHeaderSize + nameLength + Get16(&directory[at + 30]) +
                                  Get16(&directory[at + 32]);
        if (at + recordSize > directory.size())
        {
            return false;
        }
        names.emplace_back(reinterpret_cast<const char*>(&directory[at + CentralHeaderSize]),
                           nameLength);
        at += recordSize;
    }
    return true;
}

// The path below the target folder that an entry is written to: empty and
// "." parts lead nowhere, wherever they stand, so "a//b", "./a/b" and
// "a/./b" are all written as "a/b".
wxString WritingPath(const wxString& internalName)
{
    wxString path;
    for (const wxString& part : wxSplit(internalName, '/', '\0'))
    {
        if (part.empty() || part == ".")
        {
            continue;
        }
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

// The file that an entry lands on, in one spelling for all the names that
// reach it: on a file system that ignores case "A/B" lands where "a/b" does.
wxString LandingPath(const wxString& internalName)
{
    const wxString path = WritingPath(internalName);
    return wxFileName::IsCaseSensitive() ? path : path.Lower();
}

// The calculator reports an all-ones CRC-32 as 0; zip stores it as it is.
bool SameCRC32(uint32_t computed, uint32_t stored)
{
    return computed == stored || (computed == 0 && stored == 0xFFFFFFFF);
}

double Percent(double done, double total)
{
    return total > 0 ? done / total * 100.0 : 100.0;
}

// A path part that begins with "." makes an entry hidden; "." itself and
// empty parts ("./a", "a//b") do not.
bool IsHidden(const wxString& internalName)
{
    for (const wxString& part : wxSplit(internalName, '/', '\0'))
    {
        if (part.length() > 1 && part[0] == '.')
        {
            return true;
        }
    }
    return false;
}

// Whether Unzip counts and writes an entry: files, hidden ones only when
// the rules do not skip them.
bool Takes(const CZip::UnzipRules& rules, const wxString& internalName, bool isDir)
{
    return !isDir && (!rules.skipHidden || !IsHidden(internalName));
}

// The folders above a landing path: "a" and "a/b" for "a/b/c".
std::vector<wxString> FoldersAbove(const wxString& landing)
{
    std::vector<wxString> folders;
    for (size_t slash = landing.find('/'); slash != wxString::npos;
         slash = landing.find('/', slash + 1))
    {
        folders.push_back(landing.substr(0, slash));
    }
    return folders;
}

// Opens a file for reading only when it is a regular file, links followed.
// Opening without waiting keeps a FIFO from blocking the caller until a
// writer comes; checking the file that was opened leaves no gap between a
// check and the open. The error number, or 0 for "not a regular file".
FS::CFileDescriptor OpenRegularFile(const wxString& path, int& error)
{
    FS::CFileDescriptor file(::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    error = file.IsOpen() ? 0 : errno;
    struct stat info;
    if (file.IsOpen() && (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)))
    {
        return FS::CFileDescriptor();
    }
    return file;
}

wxString ReadingReason(int error)
{
    return error != 0 ? wxSysErrorMsgStr(error) : wxString("not a regular file");
}

} // namespace

struct CZip::ListedEntry
{
    wxString internalName;
    wxFileOffset size;
    bool isDir;
};

CZip::CZip(const wxString& archive, IZip* progress) : m_archive(archive), m_progress(progress) {}

std::unique_ptr<wxZipEntry> CZip::MakeEntry(const wxString& name, const wxDateTime& time)
{
    // The DOS form of an invalid time is undefined (and the toolkit asserts).
    const wxDateTime entryTime = time.IsValid() ? time : wxDateTime::Now();
    auto entry = std::make_unique<wxZipEntry>(name, entryTime);
    const char mark = DiffersFromDosTime(entryTime) ? '1' : '0';
    entry->SetExtra(&mark, 1);
    return entry;
}

CZip::Result CZip::Fail(Problem problem, int systemError)
{
    m_problem = problem;
    // A failure the system did not name is still the system's.
    if (problem == Problem::CannotRead || problem == Problem::CannotWrite)
    {
        m_reason = wxSysErrorMsgStr(systemError != 0 ? systemError : EIO);
    }
    return Failed;
}

CZip::Result CZip::FailReplacing(int error, Problem problem)
{
    m_problem = problem;
    m_reason = FS::CReplacementFile::Reason(error);
    return Failed;
}

CZip::Result CZip::FailReading(const wxString& reason)
{
    m_problem = Problem::CannotRead;
    m_reason = reason;
    return Failed;
}

int32_t CZip::Zip(const wxArrayString& files, const wxString& baseFolder)
{
    // Failures are results, told in the system's words by GetReason.
    wxLogNull quiet;
    m_problem = Problem::None;
    m_reason.clear();

    const double total = CollectSize(files);
    FS::CReplacementFile archive(m_archive);
    int error = 0;
    FS::CFileDescriptor file = archive.Create(error);
    if (!file.IsOpen())
    {
        return FailReplacing(error);
    }
    CDescriptorOutputStream out(std::move(file));
    const Result result = WriteEntries(files, baseFolder, out, total);
    // The replacement closes the file itself, after it is on disk.
    return result == Done ? MoveIntoPlace(archive, out.ReleaseFile()) : result;
}

bool CZip::CanCreate()
{
    wxLogNull quiet;
    m_problem = Problem::None;
    m_reason.clear();
    // Made as Zip makes its archive, and removed with the probe.
    FS::CReplacementFile probe(m_archive);
    int error = 0;
    if (!probe.Create(error).IsOpen())
    {
        FailReplacing(error);
        return false;
    }
    return true;
}

double CZip::CollectSize(const wxArrayString& files)
{
    double total = 0;
    for (const wxString& file : files)
    {
        const wxULongLong size = wxFileName::GetSize(file);
        if (size != wxInvalidSize)
        {
            total += size.ToDouble();
        }
    }
    return total;
}

CZip::Result CZip::WriteEntries(const wxArrayString& files, const wxString& baseFolder,
                                CDescriptorOutputStream& out, double total)
{
    wxZipOutputStream zip(out, -1, wxConvUTF8);
    zip.SetLevel(0);
    std::vector<char> buffer(PackChunk);
    double before = 0;
    bool cancelled = false;
    for (const wxString& file : files)
    {
        int error = 0;
        CDescriptorInputStream in(OpenRegularFile(file, error));
        if (!in.IsOk())
        {
            return FailReading(ReadingReason(error));
        }
        const wxFileOffset size = in.GetLength();
        wxDateTime time;
        FS::GetFileTimes(file, nullptr, &time, nullptr);
        wxFileName name(file);
        name.MakeRelativeTo(baseFolder);
        if (!zip.PutNextEntry(MakeEntry(name.GetFullPath(), time).release()))
        {
            return Fail(Problem::CannotWrite, out.GetSystemError());
        }
        wxFileOffset done = 0;
        while (done < size && !cancelled)
        {
            const size_t n = static_cast<size_t>(std::min<wxFileOffset>(size - done, PackChunk));
            in.Read(buffer.data(), n);
            if (in.LastRead() != n)
            {
                return Fail(Problem::CannotRead, in.GetSystemError());
            }
            zip.Write(buffer.data(), n);
            if (zip.LastWrite() != n || !zip.IsOk())
            {
                return Fail(Problem::CannotWrite, out.GetSystemError());
            }
            done += n;
            cancelled = m_progress->OnProgress(Percent(before + done, total)) != 0;
        }
        before += size;
        if (cancelled)
        {
            return Cancelled;
        }
    }
    if (!zip.Close())
    {
        return Fail(Problem::CannotWrite, out.GetSystemError());
    }
    return Done;
}

CZip::Result CZip::MoveIntoPlace(FS::CReplacementFile& archive, FS::CFileDescriptor file)
{
    const FS::CReplacementFile::Committed committed = archive.Commit(std::move(file));
    if (committed.error == 0)
    {
        return Done;
    }
    return FailReplacing(committed.error,
                         committed.inPlace ? Problem::NotSynced : Problem::CannotWrite);
}

int32_t CZip::Unzip(const wxString& targetFolder)
{
    return Unzip(targetFolder, UnzipRules{MaxEntries, MaxEntrySize, false});
}

int32_t CZip::Unzip(const wxString& targetFolder, const UnzipRules& rules)
{
    wxLogNull quiet;
    m_problem = Problem::None;
    m_reason.clear();
    m_fileCount = 0;

    std::unique_ptr<CDescriptorInputStream> in = OpenArchive();
    if (!in)
    {
        return Failed;
    }
    std::vector<std::string> storedNames;
    std::vector<ListedEntry> entries;
    if (List(*in, storedNames, entries) != Done || Check(storedNames, entries, rules) != Done)
    {
        return Failed;
    }
    return Extract(*in, entries, targetFolder, rules);
}

std::unique_ptr<CDescriptorInputStream> CZip::OpenArchive()
{
    int error = 0;
    auto in = std::make_unique<CDescriptorInputStream>(OpenRegularFile(m_archive, error));
    if (in->IsOk())
    {
        return in;
    }
    // A missing archive is told as a damaged one.
    if (error == ENOENT || error == ENOTDIR)
    {
        Fail(Problem::Corrupt);
    }
    else
    {
        FailReading(ReadingReason(error));
    }
    return nullptr;
}

CZip::Result CZip::List(CDescriptorInputStream& in, std::vector<std::string>& storedNames,
                        std::vector<ListedEntry>& entries)
{
    if (!ReadStoredNames(in, MaxEntries, storedNames))
    {
        return Fail(in.GetSystemError() != 0 ? Problem::CannotRead : Problem::Corrupt,
                    in.GetSystemError());
    }
    in.SeekI(0);
    wxZipInputStream zip(in, wxConvLocal);
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        // The toolkit walks every record of the directory, whatever the end
        // record claims: an entry that the stored names did not cover
        // refuses the archive.
        if (entries.size() == storedNames.size())
        {
            return Fail(Problem::Corrupt);
        }
        entries.push_back({entry->GetInternalName(), entry->GetSize(), entry->IsDir()});
    }
    if (in.GetSystemError() != 0)
    {
        return Fail(Problem::CannotRead, in.GetSystemError());
    }
    if (zip.GetLastError() != wxSTREAM_EOF || entries.size() != storedNames.size())
    {
        return Fail(Problem::Corrupt);
    }
    return Done;
}

CZip::Result CZip::Check(const std::vector<std::string>& storedNames,
                         const std::vector<ListedEntry>& entries, const UnzipRules& rules)
{
    if (storedNames.empty() ||
        !std::all_of(storedNames.begin(), storedNames.end(), IsSafeEntryName))
    {
        return Fail(Problem::Corrupt);
    }
    std::set<wxString> landed;
    std::set<wxString> folders;
    std::vector<const ListedEntry*> taken;
    for (const ListedEntry& entry : entries)
    {
        if (entry.isDir)
        {
            continue;
        }
        // A name that became unsafe in decoding, a second entry for the same
        // file (it would silently replace the first one's bytes), or a file
        // where another entry needs a folder.
        const wxString landing = LandingPath(entry.internalName);
        if (!IsSafeEntryName(std::string(entry.internalName.utf8_str())) ||
            !landed.insert(landing).second || entry.size < 0 || entry.size > MaxEntrySize)
        {
            return Fail(Problem::Corrupt);
        }
        for (const wxString& folder : FoldersAbove(landing))
        {
            folders.insert(folder);
        }
        if (Takes(rules, entry.internalName, entry.isDir))
        {
            taken.push_back(&entry);
        }
    }
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const wxString& folder) { return landed.count(folder) != 0; }))
    {
        return Fail(Problem::Corrupt);
    }
    m_fileCount = taken.size();
    if (m_fileCount > rules.maxFiles)
    {
        return Fail(Problem::TooManyFiles);
    }
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const ListedEntry* entry) { return entry->size > rules.maxFileSize; }))
    {
        return Fail(Problem::Corrupt);
    }
    return Done;
}

CZip::Result CZip::Extract(CDescriptorInputStream& in, const std::vector<ListedEntry>& entries,
                           const wxString& targetFolder, const UnzipRules& rules)
{
    uint32_t total = 0;
    for (const ListedEntry& entry : entries)
    {
        if (Takes(rules, entry.internalName, entry.isDir))
        {
            total += static_cast<uint32_t>(entry.size);
        }
    }
    if (!FS::MakeDirRecursive(targetFolder))
    {
        return Fail(Problem::CannotWrite, errno);
    }

    const wxString separator = wxFileName::GetPathSeparator();
    in.SeekI(0);
    wxZipInputStream zip(in, wxConvLocal);
    uint32_t before = 0;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        if (!Takes(rules, entry->GetInternalName(), entry->IsDir()))
        {
            continue;
        }
        const wxFileName name(WritingPath(entry->GetInternalName()), wxPATH_UNIX);
        const wxString folder = name.GetPath(wxPATH_GET_VOLUME);
        if (!folder.empty() && !FS::MakeDirRecursive(targetFolder + separator + folder))
        {
            return Fail(Problem::CannotWrite, errno);
        }
        const Result result = ExtractEntry(
            in, zip, *entry, targetFolder + separator + name.GetFullPath(), before, total);
        if (result != Done)
        {
            return result;
        }
        before += static_cast<uint32_t>(entry->GetSize());
    }
    if (in.GetSystemError() != 0)
    {
        return Fail(Problem::CannotRead, in.GetSystemError());
    }
    return Done;
}

CZip::Result CZip::ExtractEntry(CDescriptorInputStream& in, wxZipInputStream& zip,
                                const wxZipEntry& entry, const wxString& path, uint32_t before,
                                uint32_t total)
{
    const wxFileOffset size = entry.GetSize();
    wxDateTime time = entry.GetDateTime();
    if (HasOddSecondMark(entry))
    {
        time += wxTimeSpan::Milliseconds(1000);
    }
    {
        FS::CFileDescriptor file(
            ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.IsOpen())
        {
            return Fail(Problem::CannotWrite, errno);
        }
        CDescriptorOutputStream out(std::move(file));
        std::vector<uint8_t> buffer(UnpackChunk);
        Kivra::CRC::CCRC32X crc;
        wxFileOffset done = 0;
        bool cancelled = false;
        while (done < size && !cancelled)
        {
            const size_t n = static_cast<size_t>(std::min<wxFileOffset>(size - done, UnpackChunk));
            zip.Read(buffer.data(), n);
            const size_t got = zip.LastRead();
            crc.Update(buffer.data(), static_cast<uint32_t>(got));
            done += got;
            if (got != n)
            {
                return Fail(in.GetSystemError() != 0 ? Problem::CannotRead : Problem::Corrupt,
                            in.GetSystemError());
            }
            out.Write(buffer.data(), got);
            if (out.LastWrite() != got)
            {
                return Fail(Problem::CannotWrite, out.GetSystemError());
            }
            cancelled =
                m_progress->OnProgress(Percent(static_cast<uint32_t>(before + done), total)) != 0;
        }
        if (!cancelled)
        {
            // The entry must end where its size says, with the archive's CRC-32.
            uint8_t more = 0;
            zip.Read(&more, 1);
            if (zip.LastRead() != 0 || !SameCRC32(crc.GetValue(), entry.GetCrc()))
            {
                return Fail(in.GetSystemError() != 0 ? Problem::CannotRead : Problem::Corrupt,
                            in.GetSystemError());
            }
        }
        if (!out.CloseFile())
        {
            return Fail(Problem::CannotWrite, out.GetSystemError());
        }
        if (cancelled)
        {
            return Cancelled;
        }
    }
    if (!FS::SetFileTimes(path, &time, &time, &time))
    {
        return Fail(Problem::CannotWrite, errno);
    }
    return Done;
}

} // namespace Tamlo::Zip
