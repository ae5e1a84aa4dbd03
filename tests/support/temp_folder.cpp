/*
 * Makes per-test folders under TMPDIR (or /tmp) and removes them with everything in them. A
 * mutex-guarded list of live folders feeds LiveTempFolders. The file also holds whole-file byte
 * helpers and UndeletableFile, which blocks removal of a file and undoes that in its destructor.
 */
#include "temp_folder.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <mutex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
std::mutex s_liveLock;
std::vector<std::filesystem::path> s_live;
} // namespace

std::vector<std::filesystem::path> LiveTempFolders()
{
    const std::lock_guard<std::mutex> hold(s_liveLock);
    // A copy taken under the lock, so callers may walk it while other threads add or remove
    // folders.
    return s_live;
}

TempFolder::TempFolder()
{
    wxString base;
    if (!wxGetEnv("TMPDIR", &base))
        base = "/tmp";
    // mkdtemp replaces the six X's in place, so the pattern must sit in a writable buffer.
    wxCharBuffer pattern = (base + "/pellor-test-XXXXXX").fn_str();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_fsPath = pattern.data();
    m_path = wxString(pattern.data(), wxConvFile);
    const std::lock_guard<std::mutex> hold(s_liveLock);
    // Listed only after mkdtemp succeeded, so a constructor that throws leaves no entry.
    s_live.push_back(m_fsPath);
}

TempFolder::~TempFolder()
{
    {
        const std::lock_guard<std::mutex> hold(s_liveLock);
        s_live.erase(std::find(s_live.begin(), s_live.end(), m_fsPath));
    }
    std::error_code ignored;
    // Tests may leave folders without permissions behind; links are not followed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_fsPath, ignored))
    {
        // Each directory gets owner rwx when visited, before the iterator descends into it, so
        // remove_all can enter and empty it; other mode bits are kept.
        if (entry.is_directory() && !entry.is_symlink())
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_fsPath, ignored);
}

wxString TempFolder::operator/(const std::string& name) const
{
    return ToWx(m_fsPath / name);
}

wxString ToWx(const std::filesystem::path& path)
{
    return wxString::FromUTF8(path.string());
}

std::vector<unsigned char> ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const wxString& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    // A file that cannot be opened is left as it is, silently.
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
} // namespace TestSupport

namespace TestSupport
{
UndeletableFile::UndeletableFile(const wxString& path) : m_path(path)
{
    // Root passes folder modes, so it needs the immutable flag; only one of the two flags is ever
    // set.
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
        // Changes only the immutable bit and keeps the file's other attribute flags.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    // False when the file cannot be opened or its file system refuses the flags; for root Active()
    // is then false.
    return done;
}
} // namespace TestSupport
