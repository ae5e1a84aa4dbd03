#pragma once

#include "protocol/TransmitTiming.h"

#include <chrono>

namespace TestSupport
{
// The timing of the tests' request handlers: no pause before a request, which
// paces a real instrument but not the simulated one, and would make a bank of
// 50 requests wait five seconds. The reply time-out is the program's, or a
// shorter one for tests that wait one out.
constexpr TransmitTiming
UnpacedTiming(std::chrono::milliseconds replyTimeout = TransmitTiming::kReplyTimeout)
{
    return {std::chrono::milliseconds(0), replyTimeout};
}
} // namespace TestSupport
