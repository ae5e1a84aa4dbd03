#pragma once

#include <functional>

namespace TestSupport
{
// Runs the toolkit's event loop (timers, posted events) for a while.
void RunEventLoopFor(int milliseconds);

// Runs the event loop until done() holds or the time is up; returns done().
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000);
} // namespace TestSupport
