#include "tamlo/fs/CReplacementFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Tamlo::FS
{

CReplacementFile::CReplacementFile(const wxString& target) : m_target(target) {}

CReplacementFile::~CReplacementFile()
{
    if (!m_path.empty())
    {
        ::unlink(m_path.fn_str());
    }
}

CFileDescriptor CReplacementFile::Create(int& error)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        wxString path = m_target + ".";
        for (int i = 0; i < 6; ++i)
        {
            path += letters[pick(random)];
        }
        // Created with the mode any new file gets: the user's umask applies.
        CFileDescriptor file(::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.IsOpen())
        {
            m_path = path;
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

int CReplacementFile::Commit()
{
    struct stat old;
    if (::stat(m_target.fn_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::chmod(m_path.fn_str(), old.st_mode & 07777) != 0)
    {
        return errno;
    }
    if (::rename(m_path.fn_str(), m_target.fn_str()) != 0)
    {
        return errno;
    }
    m_path.clear();
    return 0;
}

} // namespace Tamlo::FS
