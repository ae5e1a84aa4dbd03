/*
 * Builds a per-user folder path under the system's temporary folder, or under a test override kept
 * in a function-local static, and makes that folder, accepting it only as a real folder owned by
 * this user and closed to others.
 */
#include "tamlo/fs/CPrivateTempFolder.h"

#include "tamlo/fs/FileSystem.h"

#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Tamlo::FS
{
namespace
{
std::optional<wxString>& SystemFolderOverride()
{
    static std::optional<wxString> folder;
    return folder;
}

wxString SystemFolder()
{
    return SystemFolderOverride() ? *SystemFolderOverride() : wxStandardPaths::Get().GetTempDir();
}
} // namespace

// For example, name "tamlo" and uid 1000 under /tmp give /tmp/tamlo-1000; the override is read
// only here, so a later override leaves built objects unchanged.
CPrivateTempFolder::CPrivateTempFolder(const wxString& name)
    : m_path(WithSeparator(SystemFolder()) +
             wxString::Format("%s-%lu", name, (unsigned long)getuid()))
{
}

bool CPrivateTempFolder::Make(wxString& reason) const
{
    const auto refuse = [&reason](const wxString& why)
    {
        reason = why;
        return false;
    };
    const wxCharBuffer native = m_path.fn_str();
    // EEXIST passes: the checks below decide whether what already stands there will do.
    if (mkdir(native, 0700) != 0 && errno != EEXIST)
        return refuse(wxSysErrorMsgStr(errno));
    // The temporary folder is shared: whatever stands at the name must be our
    // own folder, not a link planted by somebody else, and closed to others.
    struct stat info;
    if (lstat(native, &info) != 0)
        return refuse(wxSysErrorMsgStr(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return refuse("not a folder of this user");
    // Group or other bits are stripped rather than refused.
    if ((info.st_mode & 077) != 0 && chmod(native, 0700) != 0)
        return refuse(wxSysErrorMsgStr(errno));
    return true;
}

std::optional<wxString> CPrivateTempFolder::OverrideSystemFolder(std::optional<wxString> folder)
{
    // The swap hands the previous override back so the caller can restore it.
    SystemFolderOverride().swap(folder);
    return folder;
}

} // namespace Tamlo::FS
