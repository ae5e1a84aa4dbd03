/*
 * Tests the one-shot timeout of CTimeoutHandler by running the event loop and recording in a
 * subclass when each OnTimeout call arrives. Each case starts, restarts or stops a timer, runs the
 * loop for a bounded time, then checks how many expiries came and, where timed, how late. The
 * cases cover stopping early or with nothing running, restarting, starting again from within
 * OnTimeout and destroying a running timer.
 */
#include "tamlo/port/CTimeoutHandler.h"

#include "event_loop.h"

#include <gtest/gtest.h>
#include <wx/stopwatch.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using Tamlo::Port::CTimeoutHandler;

// Counts expiries and remembers when each came, measured from the clock's start.
class CRecorder : public CTimeoutHandler
{
public:
    void OnTimeout() override
    {
        // Recorded before the callback runs, so onTimeout already sees this expiry counted; the
        // restart case relies on size() being 1 at the first call.
        expiries.push_back(clock.Time());
        if (onTimeout)
            onTimeout();
    }

    wxStopWatch clock;
    std::vector<long> expiries;
    std::function<void()> onTimeout;
};

TEST(CTimeoutHandler, ExpiresOnceAfterTheInterval)
{
    CRecorder timer;
    timer.clock.Start();
    ASSERT_TRUE(timer.StartTimeout(50));
    EXPECT_TRUE(timer.IsRunning());

    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !timer.expiries.empty(); }));
    // The loop keeps running after the first expiry, so a timer that repeated would leave a second
    // entry.
    TestSupport::RunEventLoopFor(150);

    ASSERT_EQ(timer.expiries.size(), 1u);
    EXPECT_GE(timer.expiries[0], 50);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(CTimeoutHandler, StopWithoutARunningTimerDoesNothing)
{
    CRecorder neverStarted;
    neverStarted.StopTimeout();

    CRecorder expired;
    expired.StartTimeout(10);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !expired.expiries.empty(); }));
    expired.StopTimeout();

    TestSupport::RunEventLoopFor(50);
    EXPECT_TRUE(neverStarted.expiries.empty());
    EXPECT_EQ(expired.expiries.size(), 1u);
}

TEST(CTimeoutHandler, StopBeforeTheIntervalEndsPreventsTheExpiry)
{
    CRecorder timer;
    timer.StartTimeout(300);
    TestSupport::RunEventLoopFor(100);
    timer.StopTimeout();

    // 400 ms after the stop reaches past the original 300 ms deadline.
    TestSupport::RunEventLoopFor(400);
    EXPECT_TRUE(timer.expiries.empty());
}

TEST(CTimeoutHandler, RestartCountsTheWholeIntervalFromTheRestart)
{
    CRecorder timer;
    timer.clock.Start();
    timer.StartTimeout(300);
    TestSupport::RunEventLoopFor(100);
    // Taken just before the restart, so the 300 ms check counts from the second StartTimeout.
    const long restartedAt = timer.clock.Time();
    timer.StartTimeout(300);

    TestSupport::RunEventLoopFor(600);
    ASSERT_EQ(timer.expiries.size(), 1u);
    EXPECT_GE(timer.expiries[0] - restartedAt, 300);
}

TEST(CTimeoutHandler, StartFromInsideOnTimeoutWaitsOnceMore)
{
    CRecorder timer;
    timer.onTimeout = [&]
    {
        // The timer reports not running inside its own callback, so the restart below begins a
        // fresh wait.
        EXPECT_FALSE(timer.IsRunning());
        if (timer.expiries.size() == 1)
        {
            EXPECT_TRUE(timer.StartTimeout(20));
        }
    };
    timer.StartTimeout(20);

    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return timer.expiries.size() == 2; }));
    TestSupport::RunEventLoopFor(100);
    EXPECT_EQ(timer.expiries.size(), 2u);
}

TEST(CTimeoutHandler, DestroyingARunningTimerGivesNoExpiry)
{
    int expiries = 0;
    class CCounter : public CTimeoutHandler
    {
    public:
        explicit CCounter(int& count) : m_Count(count) {}
        void OnTimeout() override { ++m_Count; }

    private:
        int& m_Count;
    };

    auto timer = std::make_unique<CCounter>(expiries);
    timer->StartTimeout(20);
    // Destroyed while pending; the 100 ms run afterwards is well past its 20 ms interval.
    timer.reset();

    TestSupport::RunEventLoopFor(100);
    EXPECT_EQ(expiries, 0);
}
} // namespace
