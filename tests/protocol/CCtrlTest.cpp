/*
 * Drives Protocol::CCtrl against a simulated instrument on a simulated port and checks its
 * handshake: a version query, then a protocol-list query. It covers the results reported to the
 * ICtrl listener, time-outs, late, unexpected and repeated replies, and destroying the handler
 * mid-handshake. The fixture builds instrument, port, listener and handler in that member order,
 * so each exists before the one that takes it. Replies only arrive while the event loop runs, so
 * tests run it until enough results are in, then a while longer to catch extra ones.
 */
#include "protocol/CCtrl.h"

#include "CSimulatedPort.h"
#include "event_loop.h"
#include "unpaced_timing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace Sim;

// Reply time-out in milliseconds for every handler here; kLate, three of these, is long enough for
// a delayed reply to arrive after the time-out and for stray results to show.
constexpr int kReplyTimeout = 150;
constexpr int kLate = 3 * kReplyTimeout;
// A time-out the tests need not wait five seconds for.
constexpr TransmitTiming kTiming =
    TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout));

// One OnCtrlResult call as the listener saw it; equality and printing let EXPECT_EQ compare and
// show whole vectors of results.
struct Result
{
    int status;
    std::uint32_t version;
    bool operator==(const Result& other) const
    {
        return status == other.status && version == other.version;
    }
};

std::ostream& operator<<(std::ostream& out, const Result& result)
{
    return out << "{" << result.status << ", " << result.version << "}";
}

// Keeps every result in arrival order, so tests check both how many came and in which order.
class CRecorder : public Protocol::ICtrl
{
public:
    void OnCtrlResult(TransferStatus result, std::uint32_t version) override
    {
        results.push_back({result, version});
    }
    std::vector<Result> results;
};

class CCtrlTest : public testing::Test
{
protected:
    // Waits for the number of results, then a while longer for any that should not come.
    void WaitForResults(std::size_t count)
    {
        // ASSERT_TRUE in a void helper returns only from the helper on failure; the calling test
        // goes on and its later checks may fail as well.
        ASSERT_TRUE(
            TestSupport::RunEventLoopUntil([&] { return listener.results.size() >= count; }));
        TestSupport::RunEventLoopFor(kLate);
    }

    // Only the request kinds, in the order the instrument logged them.
    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        for (const HostMessage& message : instrument.Log())
            requests.push_back(message.request);
        return requests;
    }

    // Members are built top to bottom and destroyed in reverse, so ctrl goes before the port and
    // listener it holds pointers to.
    CInstrument instrument;
    CSimulatedPort port{instrument};
    CRecorder listener;
    Protocol::CCtrl ctrl{&port, &listener, kTiming};
};

TEST_F(CCtrlTest, HandshakeAsksForTheVersionThenTheProtocols)
{
    ctrl.StartHandshake();
    EXPECT_TRUE(listener.results.empty()) << "no answer from inside the send";
    WaitForResults(1);

    EXPECT_EQ(listener.results, (std::vector<Result>{{TransferSuccess, 130}}));
    EXPECT_TRUE(ctrl.IsProgDumpPresent());
    EXPECT_EQ(ctrl.GetProgDumpVersion(), 5);
    ASSERT_EQ(instrument.Log().size(), 2u);
    // Exact bytes of both queries in sending order, so any change to the frames CCtrl writes shows
    // here.
    EXPECT_EQ(instrument.Log()[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7}));
    EXPECT_EQ(instrument.Log()[1].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7}));
}

TEST_F(CCtrlTest, ReportsVersionAndProgramDumpProtocolAsReplied)
{
    // selector and value2 set the instrument's version reply and protocols maps protocol number to
    // its version; the other fields are the expected outcome.
    struct Case
    {
        std::uint8_t selector;
        std::uint16_t value2;
        std::map<std::uint8_t, std::uint8_t> protocols;
        std::uint32_t version;
        bool present;
        int progDumpVersion;
    };
    // Protocol 8 decides presence and its value is the program-dump version: {8, 5} gives 5, a
    // list without 8 gives absent and 0, whatever protocol 7 says.
    const Case cases[] = {
        {0, 130, {{7, 0}, {8, 5}}, 130, true, 5},
        {3, 0x1234, {{8, 4}}, 0xFFFF, true, 4}, // selector 3: the reply carries no version
        {0, 128, {{7, 0}}, 128, false, 0},
        {0, 0, {}, 0, false, 0},
    };
    // Each case builds its own instrument, port and handler, so no state carries over between
    // cases.
    for (const Case& c : cases)
    {
        CInstrument model;
        model.SetVersionSpec(c.selector, 1, c.value2);
        model.SetProtocols(c.protocols);
        CSimulatedPort simulated(model);
        CRecorder recorder;
        Protocol::CCtrl handler(&simulated, &recorder, kTiming);

        handler.StartHandshake();
        // An ASSERT here ends the whole test at the first case that gets no result at all.
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.results.empty(); }));
        EXPECT_EQ(recorder.results.front(), (Result{TransferSuccess, c.version})) << c.value2;
        EXPECT_EQ(handler.IsProgDumpPresent(), c.present) << c.value2;
        EXPECT_EQ(handler.GetProgDumpVersion(), c.progDumpVersion) << c.value2;
    }
}

TEST_F(CCtrlTest, TimeOutIsReportedAndALateReplyStillCompletesTheHandshake)
{
    // A Late fault delays the reply to either query by kLate, past the time-out.
    for (Request late : {Request::VersionSpec, Request::ProtocolList})
    {
        CInstrument model;
        model.AddFault({Fault::Late, late, -1, -1, 1, 0, kLate});
        CSimulatedPort simulated(model);
        CRecorder recorder;
        Protocol::CCtrl handler(&simulated, &recorder, kTiming);

        handler.StartHandshake();
        // The time-out is reported first, then success once the delayed reply arrives and the
        // handshake finishes; the log of two requests shows nothing was sent again.
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return recorder.results.size() >= 2; }));
        TestSupport::RunEventLoopFor(kLate);
        EXPECT_EQ(recorder.results,
                  (std::vector<Result>{{TransferNoReply, 0}, {TransferSuccess, 130}}));
        EXPECT_EQ(model.Log().size(), 2u);
    }
}

TEST_F(CCtrlTest, NoReplyAtAllIsReportedOnce)
{
    // With the port's output closed no reply comes, so only the time-out ends the wait, and it
    // must be reported just once.
    port.SetOutputOpen(false);
    ctrl.StartHandshake();
    WaitForResults(1);
    EXPECT_EQ(listener.results, (std::vector<Result>{{TransferNoReply, 0}}));
}

TEST_F(CCtrlTest, ReplyThatIsNotAwaitedIsReportedAndStopsTheTimeOut)
{
    // A protocol list in answer to the version query.
    instrument.AddFault({Fault::WrongType, Request::VersionSpec});
    ctrl.StartHandshake();
    WaitForResults(1);
    // The wrong reply type is reported as an error at once, and WaitForResults' extra wait shows
    // no time-out result follows.
    EXPECT_EQ(listener.results, (std::vector<Result>{{TransferError, 0}}));
    EXPECT_FALSE(ctrl.IsProgDumpPresent());

    // Still waiting for the version: its reply continues the handshake.
    port.Inject(WriteFrame({0x1A, 7, 0, 7, {0x00, 0x00, 0x00, 0x20, 0x00, 0x20, 0x40}}));
    WaitForResults(2);
    EXPECT_EQ(listener.results.back(), (Result{TransferSuccess, 130}));
}

TEST_F(CCtrlTest, SecondProtocolReplyAfterTheHandshakeIsAnError)
{
    // Twice makes the instrument answer the protocol query two times; the second answer, coming
    // after success, is an error that leaves the learned version and sends nothing more.
    instrument.AddFault({Fault::Twice, Request::ProtocolList});
    ctrl.StartHandshake();
    WaitForResults(2);

    EXPECT_EQ(listener.results, (std::vector<Result>{{TransferSuccess, 130}, {TransferError, 0}}));
    EXPECT_TRUE(ctrl.IsProgDumpPresent());
    EXPECT_EQ(ctrl.GetProgDumpVersion(), 5);
    EXPECT_EQ(Requests(), (std::vector<Request>{Request::VersionSpec, Request::ProtocolList}));
}

TEST(CCtrl, DetachesFromThePortWhenDestroyed)
{
    CInstrument instrument;
    CSimulatedPort port(instrument);
    CRecorder listener;
    // On the heap so it can be destroyed mid-handshake while port, listener and instrument live
    // on.
    auto handler = std::make_unique<Protocol::CCtrl>(&port, &listener, kTiming);
    EXPECT_TRUE(port.IsAttached(handler.get()));

    // Destroyed with its time-out running and the reply on its way.
    handler->StartHandshake();
    handler.reset();

    TestSupport::RunEventLoopFor(kLate);
    // One reply reached the port, but the listener got nothing: the destroyed handler neither
    // handled the reply nor fired its time-out.
    EXPECT_EQ(port.Delivered(), 1u);
    EXPECT_TRUE(listener.results.empty());
}

} // namespace
