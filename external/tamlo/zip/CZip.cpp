#include "tamlo/zip/CZip.h"

#include "tamlo/fs/FileSystem.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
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

// The file below the target folder that an entry lands on, in one spelling
// for all the names that reach it: "a//b" and "./a/b" land where "a/b" does,
// and on a file system that ignores case so do "A/B" and "a/b".
wxString LandingPath(const wxString& internalName)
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
    return wxFileName::IsCaseSensitive() ? path : path.Lower();
}

// The calculator reports an all-ones CRC-32 as 0; zip stores it as it is.
bool SameCRC32(uint32_t computed, uint32_t stored)
{
    return computed == stored || (computed == 0 && stored == 0xFFFFFFFF);
}

// The temporary file was made private. The archive keeps the mode of the
// one it replaces; a new one gets the mode of any new file.
void GiveArchiveMode(const wxString& path, const wxString& target)
{
#ifdef __UNIX__
    struct stat old;
    if (::stat(target.fn_str(), &old) == 0)
    {
        ::chmod(path.fn_str(), old.st_mode & 07777);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.fn_str(), 0666 & ~mask);
#else
    (void)path;
    (void)target;
#endif
}

// Closes a file whose close may fail (a full disk shows there). The C library
// has released the FILE even then, but the toolkit would close it again.
bool CloseFile(wxFFile& file)
{
    if (file.Close())
    {
        return true;
    }
    file.Detach();
    return false;
}

double Percent(double done, double total)
{
    return total > 0 ? done / total * 100.0 : 100.0;
}

} // namespace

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

    // A link at the archive's name stays: the archive is written where the
    // chain of links ends, beside the old archive, which stays until the new
    // one is complete.
    int error = 0;
    const wxString target = FS::FinalTarget(m_archive, error);
    if (target.empty())
    {
        return Failed;
    }
    const wxString temporary = wxFileName::CreateTempFileName(target + ".");
    if (temporary.empty())
    {
        return Failed;
    }

    bool failed = false;
    bool cancelled = false;
    {
        wxFFile archiveFile(temporary, "wb");
        wxFFileOutputStream out(archiveFile);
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
                wxFileName name(file);
                name.MakeRelativeTo(baseFolder);
                std::unique_ptr<wxZipEntry> entry = MakeEntry(name.GetFullPath(), time);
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
        if (!CloseFile(archiveFile))
        {
            failed = true;
        }
    }

    if (!failed && !cancelled)
    {
        GiveArchiveMode(temporary, target);
        if (wxRenameFile(temporary, target, true))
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

    // First passes: refuse the whole archive before writing anything.
    std::vector<std::string> storedNames;
    if (!ReadStoredNames(in, MaxEntries, storedNames) || storedNames.empty() ||
        !std::all_of(storedNames.begin(), storedNames.end(), IsSafeEntryName))
    {
        return Failed;
    }
    in.SeekI(0);
    uint32_t total = 0;
    size_t count = 0;
    std::set<wxString> landed;
    {
        wxZipInputStream zip(in, wxConvLocal);
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry()))
        {
            // The toolkit walks every record of the directory, whatever the
            // end record claims: an entry that the stored names did not cover,
            // or a file name that became unsafe in decoding, refuses the archive.
            if (++count > storedNames.size())
            {
                return Failed;
            }
            if (entry->IsDir())
            {
                continue;
            }
            if (!IsSafeEntryName(std::string(entry->GetInternalName().utf8_str())))
            {
                return Failed;
            }
            // A second entry for the same file would silently replace the
            // first one's bytes.
            if (!landed.insert(LandingPath(entry->GetInternalName())).second)
            {
                return Failed;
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
    if (count != storedNames.size() || !FS::MakeDirRecursive(targetFolder))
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
            wxFFile file(path, "wb");
            if (!file.IsOpened())
            {
                // Writing to a file that did not open trips a toolkit assert.
                return Failed;
            }
            wxFFileOutputStream out(file);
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
            if (!CloseFile(file))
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
