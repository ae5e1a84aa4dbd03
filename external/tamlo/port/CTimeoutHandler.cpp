/*
 * Runs the reply time-out on a one-shot toolkit timer, whose Notify hands each expiry to
 * OnTimeout.
 */
#include "tamlo/port/CTimeoutHandler.h"

namespace Tamlo::Port
{
bool CTimeoutHandler::StartTimeout(int milliseconds)
{
    return Start(milliseconds, wxTIMER_ONE_SHOT);
}

void CTimeoutHandler::StopTimeout()
{
    if (IsRunning())
        Stop();
}

void CTimeoutHandler::Notify()
{
    OnTimeout();
}
} // namespace Tamlo::Port
