#pragma once

#include <chrono>

// How a request handler paces its requests and how long it waits for an
// answer. Each handler keeps the timing it was made with; the program uses
// the defaults, tests that need no pacing or a short time-out hand in their own.
struct TransmitTiming
{
    // Paces the instrument: every request waits this long before it is written.
    static constexpr std::chrono::milliseconds kPause{100};
    static constexpr std::chrono::milliseconds kReplyTimeout{5000};

    std::chrono::milliseconds pause = kPause;
    std::chrono::milliseconds replyTimeout = kReplyTimeout;
};
