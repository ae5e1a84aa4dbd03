/*
 * Lets tests drive the toolkit's event loop: RunEventLoopUntil checks done() between short
 * dispatch rounds on the active loop, or on one it makes and activates for the call, and
 * RunEventLoopFor spends the whole time on a condition that never holds.
 */
#include "event_loop.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

#include <memory>

namespace TestSupport
{
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> own;
    if (!loop)
    {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        loop = own.get();
    }
    wxEventLoopActivator activate(loop);
    const wxStopWatch clock;
    while (!done())
    {
        // At the deadline done() is asked once more, so a condition met during the last round
        // still counts as success.
        if (clock.Time() >= timeoutMilliseconds)
            return done();
        wxTheApp->ProcessPendingEvents();
        loop->DispatchTimeout(5);
    }
    return true;
}

void RunEventLoopFor(int milliseconds)
{
    RunEventLoopUntil([] { return false; }, milliseconds);
}
} // namespace TestSupport
