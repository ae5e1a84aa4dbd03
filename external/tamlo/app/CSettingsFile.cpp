#include "tamlo/app/CSettingsFile.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <unistd.h>
#include <utility>

namespace Tamlo
{
namespace
{
// Replaces the file whole with the bytes, where its links lead.
FS::CReplacementFile::Committed WriteWhole(const wxString& path, const std::string& bytes)
{
    FS::CReplacementFile replacement(path);
    int error = 0;
    FS::CFileDescriptor file = replacement.Create(error);
    if (!file.IsOpen())
        return {error, false};
    std::size_t done = 0;
    if (const int failed = file.WriteAll(bytes.data(), bytes.size(), done))
        return {failed, false};
    return replacement.Commit(std::move(file));
}

// The error that reading the file at the path meets, or 0 when it is read or
// no regular file stands there (the toolkit reads none then). The file is
// read again here: the toolkit does not tell whether its own read worked,
// only that it left the file out.
int ReadError(const wxString& path)
{
    if (!FS::FileExists(path))
        return 0;
    int error = 0;
    const FS::CFileDescriptor file = FS::OpenRegularFile(path, error);
    char buffer[4096];
    for (ssize_t got = 1; file.IsOpen() && got != 0;)
    {
        got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno != EINTR)
            return errno;
    }
    return error;
}
} // namespace

CSettingsFile::CSettingsFile(const wxString& appName, const wxString& vendorName,
                             const wxString& path, const wxString& globalPath)
    : wxFileConfig(appName, vendorName, path, globalPath,
                   wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE),
      m_path(path)
{
    SetExpandEnvVars(false);
    // The toolkit's own save would leave its temporary copy behind when it
    // fails; every save goes through Flush below.
    DisableAutoSave();
    m_saved = Text();
    m_unreadAtStart = ReadError(path);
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
    // The settings it holds were never read: a save would lose them all.
    if (m_unreadAtStart != 0)
    {
        m_failure = CouldNotSave(wxString::Format("it could not be read at start (%s)",
                                                  wxSysErrorMsgStr(m_unreadAtStart)));
        return false;
    }
    const FS::CReplacementFile::Committed saved = WriteWhole(m_path, text);
    if (saved.inPlace)
        m_saved = text;
    if (saved.error == 0)
    {
        m_failure.clear();
        return true;
    }
    const wxString reason = FS::CReplacementFile::Reason(saved.error);
    if (saved.inPlace)
        m_failure = wxString::Format("%s saved its settings to \"%s\", but the system could not "
                                     "confirm that they are on disk: %s.",
                                     GetAppName(), m_path, reason);
    else
        m_failure = CouldNotSave(reason);
    return false;
}

wxString CSettingsFile::CouldNotSave(const wxString& reason) const
{
    return wxString::Format("%s could not save its settings to \"%s\": %s.\n\n"
                            "The chosen MIDI ports and the last folder will not be remembered.",
                            GetAppName(), m_path, reason);
}

wxString CSettingsFile::TakeSaveFailure()
{
    if (m_told || m_failure.empty())
        return {};
    m_told = true;
    return m_failure;
}
} // namespace Tamlo
