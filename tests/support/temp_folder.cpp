#include "temp_folder.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
TempFolder::TempFolder()
{
    m_hadTmpDir = wxGetEnv("TMPDIR", &m_oldTmpDir);
    wxString base = m_hadTmpDir ? m_oldTmpDir : wxString("/tmp");
    wxCharBuffer pattern = (base + "/pellor-test-XXXXXX").fn_str();
    if (mkdtemp(pattern.data()))
        m_path = wxString(pattern.data(), wxConvFile);
    wxSetEnv("TMPDIR", m_path);
}

TempFolder::~TempFolder()
{
    if (m_hadTmpDir)
        wxSetEnv("TMPDIR", m_oldTmpDir);
    else
        wxUnsetEnv("TMPDIR");
    if (!m_path.empty())
        wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}
} // namespace TestSupport

namespace TestSupport
{
UndeletableFile::UndeletableFile(const wxString& path) : m_path(path)
{
    if (geteuid() == 0)
        m_immutable = SetImmutable(true);
    else
        m_readOnlyFolder = chmod(wxFileName(m_path).GetPath().fn_str(), 0500) == 0;
}

UndeletableFile::~UndeletableFile()
{
    if (m_immutable)
        SetImmutable(false);
    if (m_readOnlyFolder)
        chmod(wxFileName(m_path).GetPath().fn_str(), 0700);
}

bool UndeletableFile::SetImmutable(bool on)
{
    const int fd = open(m_path.fn_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}
} // namespace TestSupport
