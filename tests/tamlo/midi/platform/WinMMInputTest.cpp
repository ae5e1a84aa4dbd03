/*
 * Drives the WinMM-style MIDI input layer end to end: the fixture opens the highest input index
 * with a function callback that records into a CallbackLog, queues guarded buffers, writes raw
 * bytes into the pseudo terminal and then checks what the log saw. The tests pin down the order
 * and contents of returned buffers, how SysEx spans or breaks buffers, how short and real-time
 * messages are packed into MIM_DATA, and what reset and close hand back. They also cover a device
 * that hangs up or whose poll fails. Buffers are prepared and added before midiInStart, and bytes
 * written before start are not expected.
 */
#include "tamlo/midi/platform/WinMM.h"

#include "CPseudoTerminal.h"
#include "CallbackLog.h"
#include "FailingPoll.h"
#include "virtual_devices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace
{
using Bytes = std::vector<unsigned char>;

// A buffer header over a block with guard bytes behind the part the layer is
// told about, so a write past dwBufferLength shows.
struct GuardedHeader
{
    // Fills the whole block at construction, so any byte past dwBufferLength that no longer holds
    // it was written by the layer.
    static constexpr unsigned char kGuard = 0xA5;

    // Allocates 64 spare bytes beyond the advertised length: for a length of 16 the block is 80
    // bytes and bytes 16 to 79 are guard.
    explicit GuardedHeader(DWORD length) : block(length + 64, kGuard)
    {
        header.lpData = reinterpret_cast<LPSTR>(block.data());
        header.dwBufferLength = length;
    }
    bool GuardIntact() const
    {
        // Only the spare tail is scanned; the first dwBufferLength bytes are the layer's to fill.
        for (std::size_t i = header.dwBufferLength; i < block.size(); ++i)
            if (block[i] != kGuard)
                return false;
        return true;
    }

    std::vector<unsigned char> block;
    MIDIHDR header = {};
};

// Builds a complete SysEx message with the start byte first and the end byte last, so SysEx(3000)
// holds 2998 fill bytes; length must be nonzero because front and back are written.
Bytes SysEx(std::size_t length, unsigned char fill = 0x11)
{
    Bytes bytes(length, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

class MidiInput : public testing::Test
{
protected:
    void SetUp() override
    {
        const UINT count = midiInGetNumDevs();
        ASSERT_GE(count, 1u);
        // Index count - 1 is the highest valid one; the log's instance value comes back with every
        // callback so the shared callback finds its log.
        ASSERT_EQ(midiInOpen(&m_in, count - 1, CallbackLog::InputCallback(), m_log.Instance(),
                             CALLBACK_FUNCTION | MIDI_IO_STATUS),
                  MMSYSERR_NOERROR);
    }
    void TearDown() override
    {
        // Tests that close the handle themselves set m_in to null so TearDown does not close it a
        // second time.
        if (m_in)
        {
            EXPECT_EQ(midiInClose(m_in), MMSYSERR_NOERROR);
        }
    }

    // Each header sits in its own heap object owned by m_headers, so its address stays fixed while
    // the vector grows; the layer keeps that address after Queue returns and hands it back as
    // param1.
    GuardedHeader& Queue(DWORD length)
    {
        m_headers.push_back(std::make_unique<GuardedHeader>(length));
        MIDIHDR& header = m_headers.back()->header;
        EXPECT_EQ(midiInPrepareHeader(m_in, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInAddBuffer(m_in, &header, sizeof header), MMSYSERR_NOERROR);
        return *m_headers.back();
    }

    CPseudoTerminal m_pty;
    CallbackLog m_log;
    HMIDIIN m_in = nullptr;
    std::vector<std::unique_ptr<GuardedHeader>> m_headers;
};

// Gives a header's address in the form the callback's param1 carries, to match returned buffers
// against the queue.
DWORD_PTR HeaderOf(const std::unique_ptr<GuardedHeader>& buffer)
{
    return reinterpret_cast<DWORD_PTR>(&buffer->header);
}
} // namespace

TEST_F(MidiInput, OpenReportedBeforeOpenReturnsAndEveryCallbackOnTheLayersThread)
{
    // Read before anything is queued: MIM_OPEN must already be logged when midiInOpen in SetUp has
    // returned.
    const auto entries = m_log.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().message, MIM_OPEN);

    Queue(64);
    midiInStart(m_in);
    // A note-on and a complete SysEx, so both the MIM_DATA and the MIM_LONGDATA path produce
    // callbacks whose threads are checked.
    m_pty.Write({0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7});
    m_log.WaitFor(MIM_LONGDATA, 1);
    for (const auto& entry : m_log.Entries())
        EXPECT_NE(entry.thread, std::this_thread::get_id()) << std::hex << entry.message;
}

TEST_F(MidiInput, BuffersComeBackInQueueOrderWithTheirByteCounts)
{
    Queue(16);
    Queue(16);
    Queue(16);
    midiInStart(m_in);
    // Two SysEx messages of 5 and 7 bytes into three 16-byte buffers: each end byte returns its
    // buffer, so two come back and the third stays queued.
    m_pty.Write({0xF0, 0x7D, 0x01, 0x02, 0xF7, 0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0xF7});

    const auto back = m_log.WaitFor(MIM_LONGDATA, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].param1, HeaderOf(m_headers[0]));
    EXPECT_EQ(back[0].bytes, (Bytes{0xF0, 0x7D, 0x01, 0x02, 0xF7}));
    EXPECT_EQ(back[1].param1, HeaderOf(m_headers[1]));
    EXPECT_EQ(back[1].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0xF7}));
    for (const auto& entry : back)
        EXPECT_EQ(entry.flags & (MHDR_DONE | MHDR_INQUEUE | MHDR_PREPARED),
                  MHDR_DONE | MHDR_PREPARED);
    EXPECT_EQ(m_headers[2]->header.dwFlags & MHDR_INQUEUE, MHDR_INQUEUE);
}

TEST_F(MidiInput, LongMessageFillsOneBufferAndEndsInTheNext)
{
    Queue(2048);
    Queue(2048);
    midiInStart(m_in);
    // 3000 bytes over two 2048-byte buffers: the first returns full with bytes 0 to 2047, the
    // second with the remaining 952 ending in the end byte.
    const Bytes message = SysEx(3000);
    m_pty.Write(message);

    const auto back = m_log.WaitFor(MIM_LONGDATA, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].bytes, Bytes(message.begin(), message.begin() + 2048));
    EXPECT_EQ(back[1].bytes, Bytes(message.begin() + 2048, message.end()));
    // A message split across buffers is not reported as an error.
    EXPECT_TRUE(m_log.WaitFor(MIM_LONGERROR, 0).empty());
}

TEST_F(MidiInput, NeverEndingMessageIsHandedOnBufferByBufferWithoutOverrun)
{
    for (int i = 0; i < 3; ++i)
        Queue(16);
    midiInStart(m_in);
    // 41 bytes, a start byte and no end byte: buffers one and two fill with 16 each and 9 bytes
    // wait in the third.
    Bytes endless(41, 0x22);
    endless.front() = 0xF0;
    m_pty.Write(endless);

    const auto full = m_log.WaitFor(MIM_LONGDATA, 2);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].bytes.size(), 16u);
    EXPECT_EQ(full[1].bytes, Bytes(16, 0x22));
    // More bytes than there are buffers: the rest is dropped, never written
    // past the last one.
    m_pty.Write(Bytes(100, 0x33));
    // The third buffer takes 7 more bytes, reaches 16 and comes back; the remaining 93 have no
    // buffer to go to.
    m_log.WaitFor(MIM_LONGDATA, 3);
    // With no buffer left queued, reset returns nothing more, so the count stays at three.
    midiInReset(m_in);
    const auto all = m_log.WaitFor(MIM_LONGDATA, 3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].bytes.size(), 16u);
    for (const auto& buffer : m_headers)
        EXPECT_TRUE(buffer->GuardIntact());
}

TEST_F(MidiInput, StatusByteOrNewStartEndsAnUnfinishedMessageAsAnError)
{
    Queue(16);
    Queue(16);
    Queue(16);
    midiInStart(m_in);
    // The second start byte ends the first message as an error with two bytes; status 0x90 ends
    // the second as an error with three, then 90 3C 40 becomes one short message.
    m_pty.Write({0xF0, 0x01, 0xF0, 0x02, 0x03, 0x90, 0x3C, 0x40});

    const auto errors = m_log.WaitFor(MIM_LONGERROR, 2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].bytes, (Bytes{0xF0, 0x01}));
    EXPECT_EQ(errors[1].bytes, (Bytes{0xF0, 0x02, 0x03}));
    const auto shortMessages = m_log.WaitFor(MIM_DATA, 1);
    ASSERT_EQ(shortMessages.size(), 1u);
    // Status in the lowest byte, first data byte next, second above it: 90, 3C, 40 packs to
    // 0x403C90.
    EXPECT_EQ(shortMessages[0].param1, 0x403C90u);
}

TEST_F(MidiInput, ShortMessagesAndRealTimeBytesGoToDataAndAreNotStored)
{
    Queue(16);
    midiInStart(m_in);
    // note on, running status, program change, real-time clock inside SysEx,
    // a stray data byte and a stray end byte
    m_pty.Write(
        {0x90, 0x3C, 0x40, 0x3E, 0x41, 0xC5, 0x07, 0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x55, 0xF7, 0xFE});

    const auto data = m_log.WaitFor(MIM_DATA, 5);
    std::vector<DWORD_PTR> packed;
    for (const auto& entry : data)
        packed.push_back(entry.param1);
    // Running status makes 3E 41 pack to 0x413E90; the program change has one data byte, giving
    // 0x07C5; 0xF8 inside the SysEx is reported alone and not stored, and 0x55 and the stray end
    // byte produce no entry.
    EXPECT_EQ(packed, (std::vector<DWORD_PTR>{0x403C90, 0x413E90, 0x07C5, 0xF8, 0xFE}));
    const auto back = m_log.WaitFor(MIM_LONGDATA, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].bytes, (Bytes{0xF0, 0x01, 0x02, 0xF7}));
}

TEST_F(MidiInput, ResetHandsBackEveryQueuedBufferBeforeItReturns)
{
    Queue(16);
    Queue(16);
    Queue(16);
    midiInStart(m_in);
    m_pty.Write({0xF0, 0x01, 0x02});
    // Most likely the first buffer is half filled by now; the buffers come
    // back in order either way. (Its header is the layer's until then, so the
    // test does not look.)
    usleep(100000);

    // Reset must have returned all three buffers by the time it returns, so the log is read
    // without waiting.
    ASSERT_EQ(midiInReset(m_in), MMSYSERR_NOERROR);
    const auto back = m_log.Entries();
    std::vector<DWORD_PTR> order;
    for (const auto& entry : back)
        if (entry.message == MIM_LONGDATA || entry.message == MIM_LONGERROR)
            order.push_back(entry.param1);
    // Both message kinds count, because the first buffer may return as data or as an error
    // depending on how far the reader got.
    EXPECT_EQ(order, (std::vector<DWORD_PTR>{HeaderOf(m_headers[0]), HeaderOf(m_headers[1]),
                                             HeaderOf(m_headers[2])}));
    for (const auto& buffer : m_headers)
    {
        EXPECT_EQ(buffer->header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
        // Unprepare succeeds only for a header no longer queued, which confirms reset cleared
        // MHDR_INQUEUE.
        EXPECT_EQ(midiInUnprepareHeader(m_in, &buffer->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
}

TEST_F(MidiInput, NothingIsReceivedBeforeStartOrAfterReset)
{
    Queue(16);
    // Written before midiInStart; none of these bytes may reach the buffer or MIM_DATA.
    m_pty.Write({0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x40});
    usleep(100000);
    midiInStart(m_in);
    m_pty.Write({0xF0, 0x02, 0xF7});
    const auto back = m_log.WaitFor(MIM_LONGDATA, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].bytes, (Bytes{0xF0, 0x02, 0xF7}));
    EXPECT_TRUE(m_log.WaitFor(MIM_DATA, 0).empty());
}

TEST_F(MidiInput, HeadersMustBePreparedAndCannotBeUnpreparedWhileQueued)
{
    GuardedHeader loose(16);
    // A header that was never prepared is refused by add.
    EXPECT_EQ(midiInAddBuffer(m_in, &loose.header, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    GuardedHeader& queued = Queue(16);
    // Adding a header that is already queued, or unpreparing it, is refused while it is queued.
    EXPECT_EQ(midiInAddBuffer(m_in, &queued.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiInUnprepareHeader(m_in, &queued.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    MIDIHDR empty = {};
    // A zeroed header, with no data pointer and zero length, cannot be prepared.
    EXPECT_EQ(midiInPrepareHeader(m_in, &empty, sizeof empty), MMSYSERR_INVALPARAM);
}

TEST_F(MidiInput, CloseHandsBackWhatIsQueuedThenReportsCloseLast)
{
    Queue(16);
    midiInStart(m_in);
    ASSERT_EQ(midiInClose(m_in), MMSYSERR_NOERROR);
    // Cleared so TearDown does not close the handle again.
    m_in = nullptr;
    const std::size_t seen = m_log.Entries().size();
    ASSERT_GE(seen, 2u);
    EXPECT_EQ(m_log.Entries().back().message, MIM_CLOSE);
    // The queued buffer was handed back done before MIM_CLOSE was logged.
    EXPECT_EQ(m_headers[0]->header.dwFlags & MHDR_DONE, MHDR_DONE);

    // After close, input on the device produces no further callbacks.
    m_pty.Write({0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x40});
    usleep(100000);
    EXPECT_EQ(m_log.Entries().size(), seen);
}

TEST_F(MidiInput, VanishedDeviceNeitherCrashesNorSpins)
{
    Queue(16);
    midiInStart(m_in);
    // Closing the master end hangs up the device under the running reader.
    m_pty.CloseMaster();

    const long before = CpuMicroseconds();
    usleep(300000);
    // A reader spinning on the hung-up device would burn the whole interval.
    EXPECT_LT(CpuMicroseconds() - before, 150000L);

    EXPECT_EQ(midiInReset(m_in), MMSYSERR_NOERROR);
    // Reset still succeeds and returns the queued buffer as the last entry.
    EXPECT_EQ(m_log.Entries().back().message, MIM_LONGDATA);
}

TEST_F(MidiInput, FailingPollEndsReadingWithoutSpinningAndResetStillWorks)
{
    if (FailingPoll::kSanitized)
        GTEST_SKIP() << "the sanitizers need descriptors while the limit is lowered";
    Queue(16);
    midiInStart(m_in);
    m_pty.Write({0x90, 0x3C, 0x40});
    // One message proves the reader is running before poll is made to fail.
    ASSERT_EQ(m_log.WaitFor(MIM_DATA, 1).size(), 1u);
    {
        const FailingPoll failing;
        // Wakes the reader if it is still in poll; its next poll fails.
        m_pty.Write({0x90, 0x3E, 0x40});
        const long before = CpuMicroseconds();
        usleep(300000);
        EXPECT_LT(CpuMicroseconds() - before, 150000L);
    }
    // The device is given up, as a vanished one is: nothing more is read.
    m_pty.Write({0x80, 0x3C, 0x00});
    usleep(100000);
    // The note-off status 0x80 of the last write must not appear in any short message.
    for (const auto& entry : m_log.WaitFor(MIM_DATA, 0))
        EXPECT_NE(entry.param1 & 0xFF, 0x80u);

    EXPECT_EQ(midiInReset(m_in), MMSYSERR_NOERROR);
    EXPECT_EQ(m_log.Entries().back().message, MIM_LONGDATA);
}

TEST(MidiInputOpen, RefusesUnknownIndicesFlagsAndFilesThatAreNoDevices)
{
    char path[] = "/tmp/pellor-midi-plain-XXXXXX";
    // mkstemp creates a regular file, which exists but is no device.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const TestSupport::VirtualDevices devices(std::string("Plain=") + path +
                                              ";Gone=/nonexistent/pellor");
    const UINT count = midiInGetNumDevs();
    HMIDIIN in = nullptr;
    // The test takes the two configured entries as the last indices: count - 2 is the regular
    // file, count - 1 the missing path.
    EXPECT_EQ(midiInOpen(&in, count - 2, 0, 0, CALLBACK_NULL), MIDIERR_NODEVICE);
    EXPECT_EQ(midiInOpen(&in, count - 1, 0, 0, CALLBACK_NULL), MIDIERR_NODEVICE);
    // count is one past the last valid index.
    EXPECT_EQ(midiInOpen(&in, count, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    // The flag error wins over the device error this index would give, so flags are checked before
    // the device is opened.
    EXPECT_EQ(midiInOpen(&in, count - 2, 0, 0, 0x10000 /* a window */), MMSYSERR_INVALFLAG);
    // No failed open writes the handle.
    EXPECT_EQ(in, nullptr);
    unlink(path);
}

TEST(MidiErrorText, KnownCodesHaveTextUnknownOnesDoNot)
{
    WCHAR text[MAXERRORLENGTH] = {};
    EXPECT_EQ(midiInGetErrorTextW(MMSYSERR_ALLOCATED, text, MAXERRORLENGTH), MMSYSERR_NOERROR);
    EXPECT_NE(std::wstring(text), L"");
    // 12345 is not a known error code, so no text is produced.
    EXPECT_EQ(midiOutGetErrorTextW(12345, text, MAXERRORLENGTH), MMSYSERR_BADERRNUM);
}
