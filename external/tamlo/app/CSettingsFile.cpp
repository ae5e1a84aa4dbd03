#include "tamlo/app/CSettingsFile.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <unistd.h>

#include <cerrno>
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

// Replaces the file whole with the bytes: 0, or the system's error number
// with the file as it was.
int WriteWhole(const wxString& path, const std::string& bytes)
{
    FS::CReplacementFile replacement(path);
    int error = 0;
    FS::CFileDescriptor file = replacement.Create(error);
    if (!file.IsOpen())
        return error;
    for (std::size_t done = 0; done < bytes.size();)
    {
        const ssize_t written = write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    // On disk before it replaces the old file, so a crash leaves one of the two.
    if (fsync(file.Get()) != 0)
        return errno;
    if (const int closed = file.Close())
        return closed;
    return replacement.Commit();
}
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
    if (const int error = WriteWhole(m_path, text))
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
