/*
 * Tests the simulated port that sits between the instrument model and the host protocol layer.
 * Injected frames reach the attached listener through the event loop in the order they fall due.
 * Delivery also continues inside a nested event loop that the listener runs while taking a
 * message. A sent message reaches the instrument at once, while its completion and the reply
 * arrive later. The fixture attaches the listener on construction and detaches it in the
 * destructor.
 */
#include "CSimulatedPort.h"

#include "event_loop.h"

#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CProtocolBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace Sim;

// Records the message ids that reach the control-protocol slot.
class CListener : public Kivra::Port::CProtocolBase
{
public:
    explicit CListener(Kivra::Port::CPortBase* port) : CProtocolBase(port, 0) {}
    void Parse(Kivra::CBitStreamI&, const Kivra::Port::CMsgHeader& header) override
    {
        ids.push_back(header.messageId);
        // whileTaking lets a test run code, such as a nested event loop, in the middle of taking a
        // message.
        if (whileTaking)
            whileTaking();
    }
    int GetId() const override { return kCtrlProtocol; }
    void OnSent(int sendId) override { sent.push_back(sendId); }

    std::vector<std::uint32_t> ids;
    std::vector<int> sent;
    std::function<void()> whileTaking;
};

Bytes Message(std::uint8_t id)
{
    // Builds a control-protocol frame for the simulated instrument's device id, with the given
    // message id and no body.
    return WriteFrame({CInstrument::kDeviceId, kCtrlProtocol, 0, id, {}});
}

// A port with a listener in the control-protocol slot.
class SimPort : public testing::Test
{
protected:
    SimPort() { port.Attach(&listener); }
    ~SimPort() override { port.Detach(&listener); }

    CInstrument instrument;
    CSimulatedPort port{instrument};
    CListener listener{&port};
};

TEST_F(SimPort, DeliversLaterInTheOrderDue)
{
    port.Inject(Message(3), std::chrono::milliseconds(40));
    port.Inject(Message(1));
    port.Inject(Message(2), std::chrono::milliseconds(20));
    port.Inject(Message(4));
    EXPECT_TRUE(listener.ids.empty());

    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return port.Pending() == 0; }));
    // The undelayed messages arrive first, in the order they were injected; then the one due at 20
    // ms, then the one at 40 ms.
    EXPECT_EQ(listener.ids, (std::vector<std::uint32_t>{1, 4, 2, 3}));
}

// The host may open a modal box while it takes an answer; the answers after
// it arrive in the box's own event loop, as from a real port.
TEST_F(SimPort, DeliversWhileTheHostRunsAnEventLoopOfItsOwn)
{
    bool nextArrivedInside = false;
    listener.whileTaking = [&]
    {
        // Only while taking the first message does the listener start a nested loop, which waits
        // up to 2000 ms for the other two.
        if (listener.ids.size() == 1)
            nextArrivedInside =
                TestSupport::RunEventLoopUntil([&] { return listener.ids.size() == 3; }, 2000);
    };

    port.Inject(Message(1));
    port.Inject(Message(2));
    port.Inject(Message(3), std::chrono::milliseconds(20));
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return port.Pending() == 0; }));
    EXPECT_TRUE(nextArrivedInside);
    EXPECT_EQ(listener.ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(SimPort, SendReachesTheModelAtOnceAndCompletesLater)
{
    Bytes query = Message(2);
    Kivra::CBitStreamO stream(query.data(), static_cast<std::uint32_t>(query.size() * 8));
    // Setting the position to the end marks the whole frame as written.
    stream.SetPos(static_cast<std::uint32_t>(query.size() * 8));
    const int id = port.SendAsync(&listener, stream);
    EXPECT_EQ(instrument.Log().size(), 1u);
    EXPECT_TRUE(listener.sent.empty());
    EXPECT_TRUE(listener.ids.empty());

    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !listener.ids.empty(); }));
    EXPECT_EQ(listener.sent, std::vector<int>{id});
    EXPECT_EQ(listener.ids, std::vector<std::uint32_t>{3}) << "the protocol list";

    // With the output closed, SendAsync returns -1 and the instrument's log stays at one entry.
    port.SetOutputOpen(false);
    EXPECT_EQ(port.SendAsync(&listener, stream), -1);
    EXPECT_EQ(instrument.Log().size(), 1u);
}
} // namespace
