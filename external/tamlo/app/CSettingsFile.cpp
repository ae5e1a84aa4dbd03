#include "tamlo/app/CSettingsFile.h"

#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace Tamlo
{
namespace
{
// Where a write of the settings file really lands: the end of its chain of
// links, so the link stays. The path as given when there is no such place;
// the save then tells why.
wxString Resolve(const wxString& path)
{
    int error = 0;
    const wxString target = FS::FinalTarget(path, error);
    return target.empty() ? path : target;
}

// A new file beside the one it is to replace; removed unless it took that
// file's place.
class CReplacement
{
public:
    explicit CReplacement(std::string target) : m_target(std::move(target)) {}
    ~CReplacement()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    CReplacement(const CReplacement&) = delete;
    CReplacement& operator=(const CReplacement&) = delete;

    // The target holds the bytes afterwards, with the mode it had; else the
    // error number of the step that failed, and the target is as it was.
    [[nodiscard]] int Write(const std::string& bytes)
    {
        if (const int error = Create())
            return error;
        struct stat old;
        if (stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            fchmod(m_fd, old.st_mode & 07777) != 0)
            return errno;
        for (std::size_t done = 0; done < bytes.size();)
        {
            const ssize_t written = write(m_fd, bytes.data() + done, bytes.size() - done);
            if (written > 0)
                done += static_cast<std::size_t>(written);
            else if (written == 0)
                return EIO;
            else if (errno != EINTR)
                return errno;
        }
        // On disk before it replaces the old file, so a crash leaves one of the two.
        if (fsync(m_fd) != 0)
            return errno;
        const int closed = close(m_fd);
        m_fd = -1;
        if (closed != 0 || rename(m_path.c_str(), m_target.c_str()) != 0)
            return errno;
        m_path.clear();
        return 0;
    }

private:
    // A name of its own beside the target, made with the mode any new file
    // gets (the user's umask applies).
    int Create()
    {
        static const char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            std::string path = m_target + ".";
            for (int i = 0; i < 6; ++i)
                path += letters[pick(random)];
            m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
            {
                m_path = path;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    std::string m_target;
    std::string m_path; // the new file while it is not the target
    int m_fd = -1;
};
} // namespace

CSettingsFile::CSettingsFile(const wxString& appName, const wxString& vendorName,
                             const wxString& path, const wxString& globalPath)
    : CSettingsFile(appName, vendorName, Resolved{Resolve(path)}, globalPath)
{
}

CSettingsFile::CSettingsFile(const wxString& appName, const wxString& vendorName,
                             const Resolved& file, const wxString& globalPath)
    : wxFileConfig(appName, vendorName, file.path, globalPath,
                   wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE),
      m_path(file.path)
{
    SetExpandEnvVars(false);
    // The toolkit's own save would leave its temporary copy behind when it
    // fails; every save goes through Flush below.
    DisableAutoSave();
    m_saved = Text();
}

CSettingsFile::~CSettingsFile()
{
    (void)Flush();
}

std::string CSettingsFile::Text()
{
    wxLogNull quiet; // writing to memory does not fail
    wxMemoryOutputStream out;
    Save(out, wxConvUTF8);
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());
    return text;
}

bool CSettingsFile::Flush(bool)
{
    const std::string text = Text();
    if (text == m_saved)
        return true;
    CReplacement file(std::string(m_path.fn_str()));
    if (const int error = file.Write(text))
    {
        m_failure = wxString::Format("%s could not save its settings to \"%s\": %s.\n\n"
                                     "The chosen MIDI ports and the last folder will not be "
                                     "remembered.",
                                     GetAppName(), m_path, wxSysErrorMsgStr(error));
        return false;
    }
    m_saved = text;
    m_failure.clear();
    return true;
}

wxString CSettingsFile::TakeSaveFailure()
{
    if (m_told || m_failure.empty())
        return {};
    m_told = true;
    return m_failure;
}
} // namespace Tamlo
