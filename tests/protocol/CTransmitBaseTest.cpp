/*
 * Checks the request timing of CTransmitBase through CCtrl, and the texts of transfer statuses. A
 * handler made without a timing argument uses the program's timing, which waits
 * TransmitTiming::kPause before each request and five seconds for a reply. UnpacedTiming gives
 * tests no pause and a short time-out of their choosing. The recorder stamps each result with a
 * stopwatch, so a test can measure when a time-out fired after a restart.
 */
#include "protocol/CTransmitBase.h"
#include "protocol/CCtrl.h"
#include "protocol/TransferStatus.h"

#include "CSimulatedPort.h"
#include "event_loop.h"
#include "unpaced_timing.h"

#include <gtest/gtest.h>
#include <wx/stopwatch.h>

#include <chrono>
#include <vector>

namespace
{
// Keeps each status and the stopwatch time in milliseconds at which it came; the version is not
// needed here.
class CRecorder : public Protocol::ICtrl
{
public:
    void OnCtrlResult(TransferStatus result, std::uint32_t) override
    {
        results.push_back(result);
        times.push_back(clock.Time());
    }
    wxStopWatch clock;
    std::vector<int> results;
    std::vector<long> times;
};

TEST(TransferStatus, Texts)
{
    // Statuses 0 to 3 have texts of their own; 4 and -1, outside those, fall back to Error, the
    // same text as 1.
    const std::pair<int, const char*> cases[] = {
        {0, "Success"}, {1, "Error"}, {2, "No reply"}, {3, "Busy"}, {4, "Error"}, {-1, "Error"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(GetTransferStatusText(TransferStatus(status)), text) << status;
}

TEST(CTransmitBase, PausesBeforeEveryRequest)
{
    Sim::CInstrument instrument;
    Sim::CSimulatedPort port(instrument);
    CRecorder listener;
    // No timing argument, so the program's pause applies.
    Protocol::CCtrl handler(&port, &listener);

    const auto before = std::chrono::steady_clock::now();
    handler.StartHandshake();
    // The log holds the request as soon as StartHandshake returns, so the pause is spent inside
    // that call, before the send.
    ASSERT_EQ(instrument.Log().size(), 1u);
    EXPECT_GE(instrument.Log()[0].time - before, TransmitTiming::kPause);
}

// The timing belongs to the handler it was made with: a handler without
// pause and with a short time-out beside one with the program's timing
// changes neither the other's pause nor its time-out.
TEST(CTransmitBase, EachHandlerKeepsItsOwnTiming)
{
    constexpr int kReplyTimeout = 100;
    Sim::CInstrument instrument;
    // Silent forever: no request gets an answer, so only time-outs produce results.
    instrument.AddFault({Sim::Fault::Silent, Sim::Request::Any, -1, -1, Sim::FaultRule::kForever});
    Sim::CSimulatedPort quickPort(instrument);
    // Two ports on one instrument, so both handlers' requests land in one log.
    Sim::CSimulatedPort programPort(instrument);
    CRecorder quickListener;
    CRecorder programListener;
    Protocol::CCtrl quick(&quickPort, &quickListener,
                          TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout)));
    Protocol::CCtrl program(&programPort, &programListener);

    const auto before = std::chrono::steady_clock::now();
    program.StartHandshake();
    // Only the program handler has sent so far, so its request is the first entry.
    ASSERT_EQ(instrument.Log().size(), 1u);
    EXPECT_GE(instrument.Log()[0].time - before, TransmitTiming::kPause);
    quick.StartHandshake();
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !quickListener.results.empty(); }));
    // Running twice the short time-out longer catches any second result from quick.
    TestSupport::RunEventLoopFor(2 * kReplyTimeout);
    EXPECT_EQ(quickListener.results, std::vector<int>{TransferNoReply});
    EXPECT_TRUE(programListener.results.empty()) << "five seconds have not passed";
}

TEST(CTransmitBase, SecondRequestRestartsTheTimeOut)
{
    constexpr int kReplyTimeout = 300;
    Sim::CInstrument instrument;
    instrument.AddFault({Sim::Fault::Silent, Sim::Request::Any, -1, -1, Sim::FaultRule::kForever});
    Sim::CSimulatedPort port(instrument);
    CRecorder listener;
    Protocol::CCtrl handler(&port, &listener,
                            TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout)));

    // Restarted here so result times count from the first request.
    listener.clock.Start();
    handler.StartHandshake();
    // A third of the time-out in, about 100 ms, the second request goes out.
    TestSupport::RunEventLoopFor(kReplyTimeout / 3);
    const long restartedAt = listener.clock.Time();
    handler.StartHandshake();

    TestSupport::RunEventLoopFor(kReplyTimeout * 2);
    // Only one no-reply: the restart dropped the first time-out at about 300 ms, and the result
    // comes at least 300 ms after the restart at about 100 ms.
    ASSERT_EQ(listener.results, std::vector<int>{TransferNoReply});
    EXPECT_GE(listener.times[0] - restartedAt, kReplyTimeout);
    // Both starts sent a version query, two requests in all.
    EXPECT_EQ(instrument.Log().size(), 2u);
}
} // namespace
