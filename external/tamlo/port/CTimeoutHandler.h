#pragma once

#include <wx/timer.h>

namespace Tamlo::Port
{
// One-shot reply time-out. The timer is its own owner, so an expiry reaches
// OnTimeout through Notify on the GUI thread and never as a timer event.
class CTimeoutHandler : public wxTimer
{
public:
    CTimeoutHandler() = default;

    // Starts the wait, dropping one that is still running; false when the
    // toolkit could not start the timer (then no expiry follows).
    bool StartTimeout(int milliseconds);
    void StopTimeout();

    void Notify() override;

    // Runs with the timer already idle, so it may start a new wait.
    virtual void OnTimeout() = 0;
};
} // namespace Tamlo::Port
