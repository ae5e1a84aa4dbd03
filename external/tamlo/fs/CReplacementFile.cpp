#include "tamlo/fs/CReplacementFile.h"

#include "tamlo/fs/FileSystem.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Tamlo::FS
{

namespace
{

std::optional<CReplacementFile::SyncFailures>& SyncOverride()
{
    static std::optional<CReplacementFile::SyncFailures> failures;
    return failures;
}

int Sync(int fd, int CReplacementFile::SyncFailures::*which)
{
    if (SyncOverride() && (*SyncOverride()).*which != 0)
    {
        return (*SyncOverride()).*which;
    }
    int result = 0;
    do
    {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// 0 when the target may be replaced: a regular file, whose mode is then
// given, or nothing yet. Else why not.
int Inspect(const wxString& target, std::optional<mode_t>& mode)
{
    mode.reset();
    struct stat info;
    if (::lstat(target.fn_str(), &info) != 0)
    {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(info.st_mode))
    {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode))
    {
        return CReplacementFile::NotRegularFile;
    }
    mode = info.st_mode & 07777;
    return 0;
}

wxString FolderOf(const wxString& target)
{
    return wxFileName(target).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

// Puts a rename in the folder on disk. A folder this user may not read
// cannot be synced by this user; the rename stands all the same.
int SyncFolder(const wxString& folder)
{
    const CFileDescriptor dir(::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
    {
        return 0;
    }
    const int error = Sync(dir.Get(), &CReplacementFile::SyncFailures::folder);
    return error == EINVAL ? 0 : error;
}

} // namespace

CReplacementFile::CReplacementFile(const wxString& path) : m_path(path) {}

CReplacementFile::~CReplacementFile()
{
    if (!m_new.empty())
    {
        ::unlink(m_new.fn_str());
    }
}

wxString CReplacementFile::Reason(int error)
{
    return error == NotRegularFile ? wxString("not a regular file") : wxSysErrorMsgStr(error);
}

CFileDescriptor CReplacementFile::Create(int& error)
{
    m_target = FinalTarget(m_path, error);
    if (m_target.empty())
    {
        return CFileDescriptor();
    }
    std::optional<mode_t> mode;
    error = Inspect(m_target, mode);
    if (error != 0)
    {
        return CFileDescriptor();
    }
    const wxString folder = FolderOf(m_target);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        wxString path = folder + ".pellor-";
        for (int i = 0; i < 6; ++i)
        {
            path += letters[pick(random)];
        }
        // Created with the mode any new file gets: the user's umask applies.
        CFileDescriptor file(::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.IsOpen())
        {
            m_new = path;
            error = 0;
            return file;
        }
        if (errno != EEXIST)
        {
            error = errno;
            return file;
        }
    }
    error = EEXIST;
    return CFileDescriptor();
}

CReplacementFile::Committed CReplacementFile::Commit(CFileDescriptor file)
{
    // The target is looked at again: it may have changed while the new file
    // was written.
    std::optional<mode_t> mode;
    if (const int error = Inspect(m_target, mode))
    {
        return {error, false};
    }
    if (mode && ::fchmod(file.Get(), *mode) != 0)
    {
        return {errno, false};
    }
    if (const int error = Sync(file.Get(), &SyncFailures::file))
    {
        return {error, false};
    }
    // A full disk may show only here.
    if (const int error = file.Close())
    {
        return {error, false};
    }
    if (::rename(m_new.fn_str(), m_target.fn_str()) != 0)
    {
        return {errno, false};
    }
    m_new.clear();
    return {SyncFolder(FolderOf(m_target)), true};
}

std::optional<CReplacementFile::SyncFailures>
CReplacementFile::OverrideSyncFailures(std::optional<SyncFailures> failures)
{
    SyncOverride().swap(failures);
    return failures;
}

} // namespace Tamlo::FS
