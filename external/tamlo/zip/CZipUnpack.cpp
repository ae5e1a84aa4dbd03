#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/ArchiveDirectory.h"
#include "tamlo/zip/ArchiveRules.h"
#include "tamlo/zip/CDescriptorInputStream.h"
#include "tamlo/zip/CDescriptorOutputStream.h"
#include "tamlo/zip/CFoldersBelow.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/log.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Tamlo::Zip
{

namespace
{

// One byte less than the buffer, as archives have always been read.
constexpr size_t UnpackChunk = 65535;

bool HasOddSecondMark(const wxZipEntry& entry)
{
    return entry.GetExtraLen() == 1 && entry.GetExtra()[0] == '1';
}

// The calculator reports an all-ones CRC-32 as 0; zip stores it as it is.
bool SameCRC32(uint32_t computed, uint32_t stored)
{
    return computed == stored || (computed == 0 && stored == 0xFFFFFFFF);
}

bool IsListedAsStored(const wxZipEntry& entry, const StoredEntry& record)
{
    return entry.GetOffset() >= 0 &&
           static_cast<uint64_t>(entry.GetOffset()) == record.localHeader &&
           entry.GetInternalName() == record.internalName && entry.IsDir() == record.isDir;
}

// Whether an entry that the toolkit lists again is the one that was
// checked: in the same place, of the same name and kind, and of the same
// sizes, so that its bytes are read as they were counted.
bool IsListedAsChecked(const wxZipEntry& entry, const ListedEntry& checked)
{
    return entry.GetOffset() == checked.offset && entry.GetInternalName() == checked.internalName &&
           entry.IsDir() == checked.isDir && entry.GetSize() == checked.size &&
           entry.GetCompressedSize() == checked.compressedSize;
}

std::optional<std::function<void()>>& DirectoryReadHook()
{
    static std::optional<std::function<void()>> hook;
    return hook;
}

// The time that the file of an entry gets: the ZIP date-time, which has
// whole seconds, one second later when the entry's extra field says so.
wxDateTime EntryTime(const wxZipEntry& entry)
{
    wxDateTime time = entry.GetDateTime();
    if (HasOddSecondMark(entry))
    {
        time += wxTimeSpan::Seconds(1);
    }
    return time;
}

// How the toolkit's reader decodes names that are not marked as UTF-8; the
// check of the directory decodes them the same way.
wxMBConv& NameConversion()
{
    return wxConvLocal;
}

// The bytes that the progress of an extraction counts up to.
uint32_t TakenBytes(const std::vector<ListedEntry>& entries, const CZip::UnzipRules& rules)
{
    uint32_t total = 0;
    for (const ListedEntry& entry : entries)
    {
        if (Takes(rules, entry.internalName, entry.isDir))
        {
            total += static_cast<uint32_t>(entry.size);
        }
    }
    return total;
}

} // namespace

int32_t CZip::Unzip(const FS::CFileDescriptor& targetFolder, const wxString& targetPath)
{
    return Unzip(targetFolder, targetPath, UnzipRules{MaxEntries, MaxEntrySize, false});
}

int32_t CZip::Unzip(const FS::CFileDescriptor& targetFolder, const wxString& targetPath,
                    const UnzipRules& rules)
{
    wxLogNull quiet;
    m_problem = Problem::None;
    m_reason.clear();
    m_fileCount = 0;
    m_written.clear();

    // An archive from elsewhere must not end the program where memory is
    // short: that is told as the system's failure to read it.
    try
    {
        std::unique_ptr<CDescriptorInputStream> in = OpenArchive();
        if (!in)
        {
            return Failed;
        }
        std::vector<StoredEntry> stored;
        std::vector<ListedEntry> entries;
        if (List(*in, targetPath, stored, entries) != Done)
        {
            return Failed;
        }
        const CheckedEntries checked = Check(stored, entries, rules);
        m_fileCount = checked.files;
        if (checked.problem != Problem::None)
        {
            return Fail(checked.problem);
        }
        return Extract(*in, entries, targetFolder, rules);
    }
    catch (const std::bad_alloc&)
    {
        return Fail(Problem::CannotRead, ENOMEM);
    }
}

std::unique_ptr<CDescriptorInputStream> CZip::OpenArchive()
{
    int error = 0;
    auto in = std::make_unique<CDescriptorInputStream>(FS::OpenRegularFile(m_archive, error));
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
        FailReading(error);
    }
    return nullptr;
}

std::optional<std::function<void()>>
CZip::OverrideDirectoryRead(std::optional<std::function<void()>> hook)
{
    DirectoryReadHook().swap(hook);
    return hook;
}

CZip::Result CZip::List(CDescriptorInputStream& in, const wxString& targetPath,
                        std::vector<StoredEntry>& stored, std::vector<ListedEntry>& entries)
{
    const DirectoryLimits limits{MaxEntries, targetPath.utf8_str().length()};
    if (!ReadDirectory(in, limits, NameConversion(), stored))
    {
        return FailArchive(in);
    }
    if (DirectoryReadHook())
    {
        (*DirectoryReadHook())();
    }
    in.SeekI(0);
    wxZipInputStream zip(in, NameConversion());
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        // The toolkit walks every record of the directory, whatever the end
        // record claims, and is what writes the files: each entry it lists
        // must be the record that was checked, in the same place.
        if (entries.size() == stored.size() || !IsListedAsStored(*entry, stored[entries.size()]))
        {
            return Fail(Problem::Corrupt);
        }
        entries.push_back({entry->GetInternalName(), entry->GetSize(), entry->IsDir(),
                           entry->GetOffset(), entry->GetCompressedSize()});
    }
    if (in.GetSystemError() != 0)
    {
        return Fail(Problem::CannotRead, in.GetSystemError());
    }
    if (zip.GetLastError() != wxSTREAM_EOF || entries.size() != stored.size())
    {
        return Fail(Problem::Corrupt);
    }
    return Done;
}

CZip::Result CZip::Extract(CDescriptorInputStream& in, const std::vector<ListedEntry>& entries,
                           const FS::CFileDescriptor& targetFolder, const UnzipRules& rules)
{
    const uint32_t total = TakenBytes(entries, rules);
    CFoldersBelow target(targetFolder, FS::Missing::Make);
    // The archive is read again to be written, and its bytes may have
    // changed meanwhile: each entry must be the one checked, and what is
    // written is taken from the checked one.
    in.SeekI(0);
    wxZipInputStream zip(in, NameConversion());
    uint32_t before = 0;
    size_t next = 0;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()), ++next)
    {
        if (next == entries.size() || !IsListedAsChecked(*entry, entries[next]))
        {
            return Fail(Problem::Corrupt);
        }
        const ListedEntry& checked = entries[next];
        if (!Takes(rules, checked.internalName, checked.isDir))
        {
            continue;
        }
        const Result result = ExtractEntry(in, zip, *entry, checked, target, before, total);
        if (result != Done)
        {
            return result;
        }
        before += static_cast<uint32_t>(checked.size);
    }
    if (in.GetSystemError() != 0)
    {
        return Fail(Problem::CannotRead, in.GetSystemError());
    }
    return next == entries.size() ? Done : Fail(Problem::Corrupt);
}

CZip::Result CZip::ExtractEntry(CDescriptorInputStream& in, wxZipInputStream& zip,
                                const wxZipEntry& entry, const ListedEntry& checked,
                                const CFoldersBelow& target, uint32_t before, uint32_t total)
{
    const wxCharBuffer path = WritingPath(checked.internalName).fn_str();
    if (path.data() == nullptr)
    {
        return Fail(Problem::CannotWrite, EILSEQ);
    }
    int error = 0;
    FS::CFileDescriptor created = target.CreateFile(path.data(), error);
    if (!created.IsOpen())
    {
        return Fail(Problem::CannotWrite, error);
    }
    CDescriptorOutputStream out(std::move(created));
    const Result copied = CopyEntry(in, zip, entry, checked.size, out, before, total);
    if (copied == Failed)
    {
        return Failed;
    }
    // A cancelled file is left without its times.
    FS::CFileDescriptor file = out.ReleaseFile();
    const wxDateTime time = EntryTime(entry);
    if (copied == Done && !FS::SetFileTimesOf(file.Get(), &time, &time))
    {
        return Fail(Problem::CannotWrite, errno);
    }
    if (const int closed = file.Close())
    {
        return Fail(Problem::CannotWrite, closed);
    }
    if (copied == Done)
    {
        m_written.push_back({WritingPath(checked.internalName), checked.size});
    }
    return copied;
}

// A cancelled copy leaves the entry unread to its end, so its end is not
// checked then.
CZip::Result CZip::CopyEntry(CDescriptorInputStream& in, wxZipInputStream& zip,
                             const wxZipEntry& entry, wxFileOffset size,
                             CDescriptorOutputStream& out, uint32_t before, uint32_t total)
{
    std::vector<uint8_t> buffer(UnpackChunk);
    Kivra::CRC::CCRC32X crc;
    for (wxFileOffset done = 0; done < size;)
    {
        const size_t n = static_cast<size_t>(std::min<wxFileOffset>(size - done, UnpackChunk));
        zip.Read(buffer.data(), n);
        const size_t got = zip.LastRead();
        crc.Update(buffer.data(), static_cast<uint32_t>(got));
        done += got;
        if (got != n)
        {
            return FailArchive(in);
        }
        out.Write(buffer.data(), got);
        if (out.LastWrite() != got)
        {
            return Fail(Problem::CannotWrite, out.GetSystemError());
        }
        if (ReportProgress(static_cast<uint32_t>(before + done), total))
        {
            return Cancelled;
        }
    }
    // The entry must end where its size says, with the archive's CRC-32.
    uint8_t more = 0;
    zip.Read(&more, 1);
    if (zip.LastRead() != 0 || !SameCRC32(crc.GetValue(), entry.GetCrc()))
    {
        return FailArchive(in);
    }
    return Done;
}

} // namespace Tamlo::Zip
