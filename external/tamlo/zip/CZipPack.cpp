#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CDescriptorInputStream.h"
#include "tamlo/zip/CDescriptorOutputStream.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include <algorithm>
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
    for (const wxString& file : files)
    {
        int error = 0;
        CDescriptorInputStream in(FS::OpenRegularFile(file, error));
        if (!in.IsOk())
        {
            return FailReading(error);
        }
        wxDateTime time;
        FS::GetFileTimes(file, nullptr, &time, nullptr);
        wxFileName name(file);
        name.MakeRelativeTo(baseFolder);
        if (!zip.PutNextEntry(MakeEntry(name.GetFullPath(), time).release()))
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
