#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/zip/CDescriptorInputStream.h"
#include "tamlo/zip/CDescriptorOutputStream.h"
#include "tamlo/zip/CFoldersBelow.h"

#include <wx/log.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace Tamlo::Zip
{

namespace
{

constexpr size_t PackChunk = 65536;

// The DOS time of a zip entry has steps of two seconds; the one-byte extra
// field "1" says that the file's time was one second later.
bool DiffersFromDosTime(const wxDateTime& time)
{
    wxDateTime dos;
    dos.SetFromDOS(time.GetAsDOS());
    return dos != time;
}

// A listed file, opened through the base folder.
FS::CFileDescriptor OpenBelow(const CFoldersBelow& base, const wxString& file, int& error)
{
    const wxCharBuffer path = file.fn_str();
    if (path.data() == nullptr)
    {
        error = EILSEQ;
        return FS::CFileDescriptor();
    }
    return base.OpenFile(path.data(), error);
}

} // namespace

std::unique_ptr<wxZipEntry> CZip::MakeEntry(const wxString& name, const wxDateTime& time)
{
    // The DOS form of an invalid time is undefined (and the toolkit asserts).
    const wxDateTime entryTime = time.IsValid() ? time : wxDateTime::Now();
    auto entry = std::make_unique<wxZipEntry>(name, entryTime);
    const char mark = DiffersFromDosTime(entryTime) ? '1' : '0';
    entry->SetExtra(&mark, 1);
    return entry;
}

int32_t CZip::Zip(const wxArrayString& files, const FS::CFileDescriptor& baseFolder)
{
    // Failures are results, told in the system's words by GetReason.
    wxLogNull quiet;
    m_problem = Problem::None;
    m_reason.clear();

    CFoldersBelow base(baseFolder, FS::Missing::Fail);
    const double total = CollectSize(files, base);
    FS::CReplacementFile archive(m_archive);
    int error = 0;
    FS::CFileDescriptor file = archive.Create(error);
    if (!file.IsOpen())
    {
        return FailReplacing(error);
    }
    CDescriptorOutputStream out(std::move(file));
    const Result result = WriteEntries(files, base, out, total);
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

double CZip::CollectSize(const wxArrayString& files, const CFoldersBelow& base)
{
    double total = 0;
    for (const wxString& file : files)
    {
        int error = 0;
        const long long size = OpenBelow(base, file, error).Size();
        if (size > 0)
        {
            total += static_cast<double>(size);
        }
    }
    return total;
}

CZip::Result CZip::WriteEntries(const wxArrayString& files, const CFoldersBelow& base,
                                CDescriptorOutputStream& out, double total)
{
    wxZipOutputStream zip(out, -1, wxConvUTF8);
    zip.SetLevel(0);
    std::vector<char> buffer(PackChunk);
    double before = 0;
    for (const wxString& file : files)
    {
        int error = 0;
        FS::CFileDescriptor opened = OpenBelow(base, file, error);
        if (!opened.IsOpen())
        {
            return FailReading(error);
        }
        const wxDateTime time = FS::ModificationTimeOf(opened.Get());
        CDescriptorInputStream in(std::move(opened));
        if (!zip.PutNextEntry(MakeEntry(file, time).release()))
        {
            return Fail(Problem::CannotWrite, out.GetSystemError());
        }
        const Result copied = CopyIntoEntry(in, zip, out, buffer, before, total);
        if (copied != Done)
        {
            return copied;
        }
    }
    if (!zip.Close())
    {
        return Fail(Problem::CannotWrite, out.GetSystemError());
    }
    return Done;
}

// before counts the bytes of the files copied earlier; this file's size is
// added when it is copied whole.
CZip::Result CZip::CopyIntoEntry(CDescriptorInputStream& in, wxZipOutputStream& zip,
                                 const CDescriptorOutputStream& out, std::vector<char>& buffer,
                                 double& before, double total)
{
    const wxFileOffset size = in.GetLength();
    for (wxFileOffset done = 0; done < size;)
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
        if (ReportProgress(before + done, total))
        {
            return Cancelled;
        }
    }
    before += size;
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

} // namespace Tamlo::Zip
