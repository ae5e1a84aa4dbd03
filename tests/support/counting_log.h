#pragma once

#include <wx/log.h>

namespace TestSupport
{
// Counts what the toolkit logs while it lives, as the active log target.
class CountingLog : public wxLog
{
public:
    CountingLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CountingLog() override { wxLog::SetActiveTarget(m_previous); }

    int records = 0;

protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }

private:
    wxLog* m_previous;
};
} // namespace TestSupport
