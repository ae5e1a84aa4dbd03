/*
 * Opens the log file once, when the log is constructed, and appends each report as one flushed
 * line. The path comes from the test override when one is set, and otherwise from
 * PELLOR_PROGRESS_LOG.
 */
#include "app/CProgressLog.h"

#include <wx/string.h>
#include <wx/utils.h>

namespace
{
std::optional<wxString>& PathOverride()
{
    static std::optional<wxString> path;
    return path;
}
} // namespace

CProgressLog::CProgressLog()
{
    wxString path;
    if (PathOverride())
        path = *PathOverride();
    else
        wxGetEnv("PELLOR_PROGRESS_LOG", &path);
    // An unset or empty path, or a file that fails to open, leaves m_file null, and then Write
    // returns at once.
    if (!path.empty())
        m_file.reset(std::fopen(path.fn_str(), "a"));
}

std::optional<wxString> CProgressLog::OverridePath(std::optional<wxString> path)
{
    // The swap hands the previous override back through the parameter, so a test can restore it.
    PathOverride().swap(path);
    return path;
}

void CProgressLog::Write(const char* call, const wxString& arguments)
{
    if (!m_file)
        return;
    wxString line = call;
    if (!arguments.empty())
        line += "\t" + arguments;
    // Line breaks inside a text would split the record.
    line.Replace("\n", "\\n");
    std::fprintf(m_file.get(), "%s\n", line.utf8_str().data());
    // Each line is flushed, so an outside reader sees every report without waiting for the file to
    // close.
    std::fflush(m_file.get());
}
