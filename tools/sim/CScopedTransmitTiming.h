#pragma once

namespace TestSupport
{
// Shortens the request pause and the reply time-out of every request handler
// while it lives, so that tests of time-outs need not wait five seconds.
class CScopedTransmitTiming
{
public:
    CScopedTransmitTiming(int pauseMilliseconds, int replyTimeoutMilliseconds);
    ~CScopedTransmitTiming();

    CScopedTransmitTiming(const CScopedTransmitTiming&) = delete;
    CScopedTransmitTiming& operator=(const CScopedTransmitTiming&) = delete;

private:
    int m_SavedPause;
    int m_SavedTimeout;
};
} // namespace TestSupport
