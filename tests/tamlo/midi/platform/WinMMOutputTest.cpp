/*
 * Exercises the WinMM-style MIDI output layer: headers are prepared and queued with
 * midiOutLongMsg, their bytes are written to the pseudo terminal, and each is reported with
 * MOM_DONE on a thread other than the test's. The first fixture logs callbacks in a CallbackLog
 * and checks write order, reset, close and the hung-up and failing-poll cases. The second keeps
 * headers on the test's stack and opens with callbacks of its own that linger, reset or try to
 * close from inside, through which it checks that unprepare does not return while a done callback
 * may still read its header. HeaderUseProbe records whether that read came after unprepare.
 */
#include "tamlo/midi/platform/WinMM.h"

#include "CPseudoTerminal.h"
#include "CallbackLog.h"
#include "FailingPoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
using Bytes = std::vector<unsigned char>;

class MidiOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        const UINT count = midiOutGetNumDevs();
        ASSERT_GE(count, 1u);
        // Unlike input, no status flag is passed, only the function callback with the log as
        // instance.
        ASSERT_EQ(midiOutOpen(&m_out, count - 1, CallbackLog::OutputCallback(), m_log.Instance(),
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    }
    void TearDown() override
    {
        if (m_out)
        {
            EXPECT_EQ(midiOutClose(m_out), MMSYSERR_NOERROR);
        }
    }

    // The bytes are copied into a heap block owned by m_blocks and the header lives in m_headers;
    // both addresses stay valid until the fixture ends, since the layer holds them after Send
    // returns.
    MIDIHDR& Send(const Bytes& bytes)
    {
        m_blocks.push_back(std::make_unique<Bytes>(bytes));
        m_headers.push_back(std::make_unique<MIDIHDR>());
        MIDIHDR& header = *m_headers.back();
        header.lpData = reinterpret_cast<LPSTR>(m_blocks.back()->data());
        header.dwBufferLength = DWORD(bytes.size());
        EXPECT_EQ(midiOutPrepareHeader(m_out, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(midiOutLongMsg(m_out, &header, sizeof header), MMSYSERR_NOERROR);
        return header;
    }

    CPseudoTerminal m_pty;
    CallbackLog m_log;
    HMIDIOUT m_out = nullptr;
    std::vector<std::unique_ptr<Bytes>> m_blocks;
    std::vector<std::unique_ptr<MIDIHDR>> m_headers;
};
} // namespace

TEST_F(MidiOutput, HeadersAreWrittenWholeAndInOrderThenReportedDone)
{
    Bytes large(5000, 0x42);
    large.front() = 0xF0;
    large.back() = 0xF7;
    const Bytes small = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x00, 0x2D, 0xF7};
    MIDIHDR& first = Send(large);
    MIDIHDR& second = Send(small);

    Bytes expected = large;
    expected.insert(expected.end(), small.begin(), small.end());
    // Reading the concatenation shows the 5000-byte header was written whole before the 9-byte one
    // began.
    EXPECT_EQ(m_pty.Read(expected.size()), expected);

    const auto done = m_log.WaitFor(MOM_DONE, 2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].param1, reinterpret_cast<DWORD_PTR>(&first));
    EXPECT_EQ(done[1].param1, reinterpret_cast<DWORD_PTR>(&second));
    for (const auto& entry : m_log.Entries())
        EXPECT_NE(entry.thread, std::this_thread::get_id());
    EXPECT_EQ(first.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    EXPECT_EQ(m_log.Entries().front().message, MOM_OPEN);
}

TEST_F(MidiOutput, ResetHandsBackWhatTheDeviceHasNotTakenBeforeItReturns)
{
    // Nobody reads the far end, so the terminal's buffer fills and the first
    // header blocks half written.
    Send(Bytes(1 << 20, 0x01));
    Send(Bytes(16, 0x02));
    // Reset must report both headers done before returning, so the log is counted without waiting.
    ASSERT_EQ(midiOutReset(m_out), MMSYSERR_NOERROR);

    const auto entries = m_log.Entries();
    std::size_t done = 0;
    for (const auto& entry : entries)
        done += entry.message == MOM_DONE;
    EXPECT_EQ(done, 2u);
    // Unprepare succeeding for both shows neither is still queued after reset.
    for (const auto& header : m_headers)
        EXPECT_EQ(midiOutUnprepareHeader(m_out, header.get(), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
}

TEST_F(MidiOutput, VanishedDeviceStillReportsEveryHeaderDone)
{
    // The master is closed before anything is sent, so each write fails, yet each header must
    // still come back done.
    m_pty.CloseMaster();
    Send({0xF0, 0x01, 0xF7});
    Send({0xF0, 0x02, 0xF7});
    EXPECT_EQ(m_log.WaitFor(MOM_DONE, 2).size(), 2u);
}

TEST_F(MidiOutput, FailingPollReportsHeadersUnsentInsteadOfSpinning)
{
    if (FailingPoll::kSanitized)
        GTEST_SKIP() << "the sanitizers need descriptors while the limit is lowered";
    {
        const FailingPoll failing;
        Send({0xF0, 0x01, 0xF7});
        Send({0xF0, 0x02, 0xF7});
        // While poll fails, both headers are reported done rather than the writer retrying.
        EXPECT_EQ(m_log.WaitFor(MOM_DONE, 2).size(), 2u);
        const long before = CpuMicroseconds();
        usleep(300000);
        EXPECT_LT(CpuMicroseconds() - before, 150000L);
    }
    Send({0xF0, 0x03, 0xF7});
    // Once the failing poll is gone, a new header is still taken and reported, making three.
    EXPECT_EQ(m_log.WaitFor(MOM_DONE, 3).size(), 3u);
    EXPECT_EQ(midiOutReset(m_out), MMSYSERR_NOERROR);
}

TEST_F(MidiOutput, CloseReportsCloseLastAndNothingAfter)
{
    ASSERT_EQ(midiOutClose(m_out), MMSYSERR_NOERROR);
    m_out = nullptr;
    const auto entries = m_log.Entries();
    // With no header sent, open and close are the only two entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, MOM_OPEN);
    EXPECT_EQ(entries[1].message, MOM_CLOSE);
}

TEST_F(MidiOutput, UnpreparedHeaderIsRefused)
{
    Bytes bytes = {0xF0, 0xF7};
    MIDIHDR header = {};
    header.lpData = reinterpret_cast<LPSTR>(bytes.data());
    header.dwBufferLength = 2;
    EXPECT_EQ(midiOutLongMsg(m_out, &header, sizeof header), MIDIERR_UNPREPARED);
}

namespace
{
// What a done callback notes when it takes its time and then reads its
// header, as a completion handler does: whether the sender had taken the
// header back by then.
struct HeaderUseProbe
{
    std::atomic<bool> unprepared{false};
    std::atomic<bool> readAfterUnprepare{false};

    // Sleeps 200 ms, reads dwUser through the header pointer, with volatile keeping the read, then
    // records whether the sender had already unprepared; the tests expect false.
    void LingerAndRead(DWORD_PTR header)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        [[maybe_unused]] volatile DWORD_PTR user = reinterpret_cast<MIDIHDR*>(header)->dwUser;
        readAfterUnprepare = unprepared.load();
    }
};

struct SlowDoneCallback : HeaderUseProbe
{
    // instance is the object's address passed to Open, so the static callback reaches its probe.
    static void Proc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        if (message == MOM_DONE)
            reinterpret_cast<SlowDoneCallback*>(instance)->LingerAndRead(param1);
    }
};

// On the first header's completion: tries to close the device from inside
// its callback and resets it, then lingers.
struct ResettingCallback : HeaderUseProbe
{
    // Set by the test once every header is queued, so the first callback's reset finds them all.
    std::atomic<bool> allQueued{false};
    // Set by any call after the first, which in these tests runs inside the reset of the first
    // call.
    std::atomic<bool> nestedRunning{false};
    bool lingerNested = false; // set before the open
    // Result of closing from inside the callback; the test expects MMSYSERR_ERROR.
    MMRESULT closeResult = MMSYSERR_NOERROR;
    // Records every completion in order, nested ones included.
    std::vector<DWORD_PTR> done; // on the layer's thread only

    static void Proc(HMIDIOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        if (message != MOM_DONE)
            return;
        auto* self = reinterpret_cast<ResettingCallback*>(instance);
        self->done.push_back(param1);
        if (self->done.size() > 1)
        {
            self->nestedRunning = true;
            if (self->lingerNested)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        // Waits at most 500 x 10 ms, 5 s, for the test to queue the rest.
        for (int i = 0; i < 500 && !self->allQueued; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        self->closeResult = midiOutClose(device);
        // The reset reports the remaining headers through nested calls of this callback before it
        // returns.
        midiOutReset(device);
        self->LingerAndRead(param1);
    }
};

// Headers on the test's stack, as a synchronous send's is, and a done
// callback of the test's own.
class OutputHeaderOnStack : public testing::Test
{
protected:
    void Open(MIDIOUTPROC proc, void* instance)
    {
        ASSERT_EQ(midiOutOpen(&m_out, midiOutGetNumDevs() - 1, reinterpret_cast<DWORD_PTR>(proc),
                              reinterpret_cast<DWORD_PTR>(instance), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    }
    // Every header points at the same m_bytes, three bytes long; only the header differs.
    void Queue(MIDIHDR& header)
    {
        header.lpData = reinterpret_cast<LPSTR>(m_bytes.data());
        header.dwBufferLength = DWORD(m_bytes.size());
        ASSERT_EQ(midiOutPrepareHeader(m_out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(m_out, &header, sizeof header), MMSYSERR_NOERROR);
    }
    // What a synchronous sender does: waits for the done flag, then takes
    // the header back.
    void UnprepareOnceDone(MIDIHDR& header, HeaderUseProbe& probe)
    {
        // Spins on an acquire load of dwFlags because the done bit is set from the layer's thread.
        while (!(__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & MHDR_DONE))
            std::this_thread::yield();
        EXPECT_EQ(midiOutUnprepareHeader(m_out, &header, sizeof header), MMSYSERR_NOERROR);
        // Set only after unprepare returns; a callback read after this point marks
        // readAfterUnprepare.
        probe.unprepared = true;
    }
    void Close()
    {
        EXPECT_EQ(midiOutClose(m_out), MMSYSERR_NOERROR);
        m_out = nullptr;
    }
    void TearDown() override
    {
        if (m_out)
        {
            EXPECT_EQ(midiOutClose(m_out), MMSYSERR_NOERROR);
        }
    }

    CPseudoTerminal m_pty;
    Bytes m_bytes = {0xF0, 0x7D, 0xF7};
    HMIDIOUT m_out = nullptr;
};
} // namespace

TEST_F(OutputHeaderOnStack, UnprepareWaitsUntilTheDoneCallbackHasReturned)
{
    // The done flag is set before the callback runs, so a sender that saw it
    // may drop its header only once unprepare has returned.
    SlowDoneCallback callback;
    Open(&SlowDoneCallback::Proc, &callback);
    MIDIHDR header = {};
    Queue(header);
    // Unprepare has to block until the callback's 200 ms linger and read are over.
    UnprepareOnceDone(header, callback);
    Close();
    EXPECT_FALSE(callback.readAfterUnprepare);
}

TEST_F(OutputHeaderOnStack, CallbackMayResetButNotCloseItsDevice)
{
    ResettingCallback callback;
    Open(&ResettingCallback::Proc, &callback);
    MIDIHDR headers[3] = {};
    for (MIDIHDR& header : headers)
        Queue(header);
    callback.allQueued = true;
    // The reset inside the first header's callback reports the others; the
    // first stays in use until that callback returns.
    UnprepareOnceDone(headers[0], callback);
    Close();

    // Closing from inside the callback is refused, while the reset there goes through.
    EXPECT_EQ(callback.closeResult, MMSYSERR_ERROR);
    EXPECT_FALSE(callback.readAfterUnprepare);
    const std::vector<DWORD_PTR> expected = {reinterpret_cast<DWORD_PTR>(&headers[0]),
                                             reinterpret_cast<DWORD_PTR>(&headers[1]),
                                             reinterpret_cast<DWORD_PTR>(&headers[2])};
    // The first header's callback, then nested ones for headers 1 and 2 raised by its reset.
    EXPECT_EQ(callback.done, expected);
}

TEST_F(OutputHeaderOnStack, UnprepareDuringANestedCallbackWaitsForTheOuterOne)
{
    // The first header's callback resets the device; while the reset reports
    // the second header inside it, the first is still in use.
    ResettingCallback callback;
    // The nested callback sleeps 100 ms, so the unprepare below runs while it is still inside the
    // outer callback.
    callback.lingerNested = true;
    Open(&ResettingCallback::Proc, &callback);
    MIDIHDR headers[2] = {};
    for (MIDIHDR& header : headers)
        Queue(header);
    callback.allQueued = true;
    // Waits until the outer callback is inside its reset.
    while (!callback.nestedRunning)
        std::this_thread::yield();
    // Must wait for the outer callback to finish its linger and read of headers[0] before
    // returning.
    EXPECT_EQ(midiOutUnprepareHeader(m_out, &headers[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    callback.unprepared = true;
    Close();
    EXPECT_FALSE(callback.readAfterUnprepare);
}
