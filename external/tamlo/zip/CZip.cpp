#include "tamlo/zip/CZip.h"

#include "tamlo/fs/FileSystem.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef __UNIX__
#include <sys/stat.h>
#endif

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
// ".." part, whichever separator the archive's maker used.
bool IsSafeEntryName(const wxString& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
    {
        return false;
    }
    if (name.length() >= 2 && name[1] == ':')
    {
        return false;
    }
    wxString rest = name;
    while (!rest.empty())
    {
        const size_t end = rest.find_first_of("/\\");
        const wxString part = end == wxString::npos ? rest : rest.substr(0, end);
        if (part == "..")
        {
            return false;
        }
        rest = end == wxString::npos ? wxString() : rest.substr(end + 1);
    }
    return true;
}

// The calculator reports an all-ones CRC-32 as 0; zip stores it as it is.
bool SameCRC32(uint32_t computed, uint32_t stored)
{
    return computed == stored || (computed == 0 && stored == 0xFFFFFFFF);
}

// The temporary file was made private; the archive gets the mode of any new file.
void GiveNewFileMode(const wxString& path)
{
#ifdef __UNIX__
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.fn_str(), 0666 & ~mask);
#else
    (void)path;
#endif
}

double Percent(double done, double total)
{
    return total > 0 ? done / total * 100.0 : 100.0;
}

} // namespace

CZip::CZip(const wxString& archive, IZip* progress) : m_archive(archive), m_progress(progress) {}

int32_t CZip::Zip(const wxArrayString& files, const wxString& baseFolder)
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

    // Written beside the old archive, which stays until the new one is complete.
    const wxString temporary = wxFileName::CreateTempFileName(m_archive + ".");
    if (temporary.empty())
    {
        return Failed;
    }

    bool failed = false;
    bool cancelled = false;
    {
        wxFFileOutputStream out(temporary, "wb");
        if (!out.IsOk())
        {
            failed = true;
        }
        else
        {
            wxZipOutputStream zip(out, -1, wxConvUTF8);
            zip.SetLevel(0);
            std::vector<char> buffer(PackChunk);
            double before = 0;
            for (const wxString& file : files)
            {
                if (failed || cancelled)
                {
                    break;
                }
                wxFFileInputStream in(file, "rb");
                if (!in.IsOk())
                {
                    failed = true;
                    break;
                }
                const wxFileOffset size = in.GetLength();
                wxDateTime time;
                FS::GetFileTimes(file, nullptr, &time, nullptr);
                if (!time.IsValid())
                {
                    // The DOS form of an invalid time is undefined.
                    time = wxDateTime::Now();
                }
                wxFileName name(file);
                name.MakeRelativeTo(baseFolder);
                auto entry = std::make_unique<wxZipEntry>(name.GetFullPath(), time);
                const char mark = DiffersFromDosTime(time) ? '1' : '0';
                entry->SetExtra(&mark, 1);
                if (!zip.PutNextEntry(entry.release()))
                {
                    failed = true;
                    break;
                }
                wxFileOffset done = 0;
                while (done < size && !cancelled)
                {
                    const size_t n =
                        static_cast<size_t>(std::min<wxFileOffset>(size - done, PackChunk));
                    in.Read(buffer.data(), n);
                    if (in.LastRead() != n)
                    {
                        failed = true;
                        break;
                    }
                    zip.Write(buffer.data(), n);
                    if (zip.LastWrite() != n || !zip.IsOk())
                    {
                        failed = true;
                        break;
                    }
                    done += n;
                    if (m_progress->OnProgress(Percent(before + done, total)) != 0)
                    {
                        cancelled = true;
                    }
                }
                before += size;
            }
            if (!zip.Close())
            {
                failed = true;
            }
        }
        // A full disk often shows only when the last buffer is written.
        if (!out.Close())
        {
            failed = true;
        }
    }

    if (!failed && !cancelled)
    {
        GiveNewFileMode(temporary);
        if (wxRenameFile(temporary, m_archive, true))
        {
            return Done;
        }
        failed = true;
    }
    wxRemoveFile(temporary);
    return failed ? Failed : Cancelled;
}

int32_t CZip::Unzip(const wxString& targetFolder)
{
    wxFFileInputStream in(m_archive, "rb");
    if (!in.IsOk())
    {
        return Failed;
    }

    // First pass: refuse the whole archive before writing anything.
    uint32_t total = 0;
    size_t count = 0;
    {
        wxZipInputStream zip(in, wxConvLocal);
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry()))
        {
            if (++count > MaxEntries || !IsSafeEntryName(entry->GetInternalName()))
            {
                return Failed;
            }
            if (entry->IsDir())
            {
                continue;
            }
            const wxFileOffset size = entry->GetSize();
            if (size < 0 || size > MaxEntrySize)
            {
                return Failed;
            }
            total += static_cast<uint32_t>(size);
        }
        if (zip.GetLastError() != wxSTREAM_EOF)
        {
            return Failed;
        }
    }
    if (count == 0 || !FS::MakeDirRecursive(targetFolder))
    {
        return Failed;
    }

    const wxString separator = wxFileName::GetPathSeparator();
    wxZipInputStream zip(in, wxConvLocal);
    std::vector<uint8_t> buffer(PackChunk);
    uint32_t before = 0;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        if (entry->IsDir())
        {
            continue;
        }
        const wxString name = entry->GetName();
        const wxString folder = wxFileName(name).GetPath(wxPATH_GET_VOLUME);
        if (!folder.empty() && !FS::MakeDirRecursive(targetFolder + separator + folder))
        {
            return Failed;
        }
        const wxFileOffset size = entry->GetSize();
        wxDateTime time = entry->GetDateTime();
        if (HasOddSecondMark(*entry))
        {
            time += wxTimeSpan::Milliseconds(1000);
        }
        const wxString path = targetFolder + separator + name;

        bool failed = false;
        bool cancelled = false;
        {
            wxFFileOutputStream out(path, "wb");
            Kivra::CRC::CCRC32X crc;
            wxFileOffset done = 0;
            while (done < size && !cancelled)
            {
                const size_t n =
                    static_cast<size_t>(std::min<wxFileOffset>(size - done, UnpackChunk));
                zip.Read(buffer.data(), n);
                const size_t got = zip.LastRead();
                crc.Update(buffer.data(), static_cast<uint32_t>(got));
                done += got;
                if (got != n)
                {
                    failed = true;
                    break;
                }
                out.Write(buffer.data(), got);
                if (out.LastWrite() != got)
                {
                    failed = true;
                    break;
                }
                if (m_progress->OnProgress(Percent(static_cast<uint32_t>(before + done), total)) !=
                    0)
                {
                    cancelled = true;
                }
            }
            if (!failed && !cancelled)
            {
                // The entry must end where its size says, with the archive's CRC-32.
                uint8_t more = 0;
                zip.Read(&more, 1);
                if (zip.LastRead() != 0 || !SameCRC32(crc.GetValue(), entry->GetCrc()))
                {
                    failed = true;
                }
            }
            if (!out.Close() || !out.IsOk())
            {
                failed = true;
            }
        }
        if (failed)
        {
            return Failed;
        }
        if (cancelled)
        {
            return Cancelled;
        }
        if (!FS::SetFileTimes(path, &time, &time, &time))
        {
            return Failed;
        }
        before += static_cast<uint32_t>(size);
    }
    return Done;
}

} // namespace Tamlo::Zip
