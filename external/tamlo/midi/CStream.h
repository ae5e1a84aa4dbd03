#pragma once

#include "tamlo/midi/IMIDIIn.h"
#include "tamlo/midi/IMIDIOut.h"

#include <array>
#include <atomic>
#include <memory>

class wxEvtHandler;

namespace Tamlo::MIDI
{
class CMIDIBuffer;
class CMIDIIn;
class CMIDIOut;
class CMIDISettings;
class CSysExBuffer;

// The open MIDI connection: one input and one output device chosen by exact
// name. Received SysEx and send completions are posted to the target as
// events; the driver's thread does only the buffer bookkeeping. The
// interfaces have no virtual destructor, so it is deleted through a CStream
// pointer, and nothing derives from it.
class CStream final : public IMIDIIn, public IMIDIOut
{
public:
    static constexpr int kRingSize = 10;
    static constexpr int kBufferSize = 2048;
    // Short messages posted and not yet handled; more are dropped. Nothing
    // needs them, and a device that floods them (a clock) must not grow the
    // program without bound nor swamp its GUI thread.
    static constexpr int kMaxPendingMessages = 64;

    // A null target means the application's top window at this moment.
    CStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool IsOpen() const;

    // Sends a copy of the message without waiting; its completion is posted
    // with the returned id. -1 when no output is open or the buffer holds no
    // message: nothing is sent then.
    int SendSysExAsync(const CSysExBuffer& buffer, void* context);
    // Sends the buffer's own bytes and returns when the driver is done with
    // them, or after five seconds, when the pending output is reset.
    void SendSysExSync(const CSysExBuffer& buffer);

    void OnOpen() override {}
    void OnClose() override {}
    void OnData(unsigned char status, unsigned char data1, unsigned char data2,
                DWORD timeStamp) override;
    void OnMoreData(unsigned char status, unsigned char data1, unsigned char data2,
                    DWORD timeStamp) override;
    void OnError(unsigned char, unsigned char, unsigned char, DWORD) override {}
    void OnLongData(MIDIHDR* header, DWORD timeStamp) override;
    void OnLongError(MIDIHDR* header, DWORD timeStamp) override;
    void OnDone(MIDIHDR* header) override;
    void OnPositionCB(DWORD_PTR, DWORD_PTR) override {}

    void RecycleInputBuffer();

private:
    void PostSysEx(const MIDIHDR* header, bool complete);

    std::unique_ptr<CMIDIIn> m_input;
    std::unique_ptr<CMIDIOut> m_output;
    std::array<std::unique_ptr<CMIDIBuffer>, kRingSize> m_ring;
    int m_ringIndex = 0;
    wxEvtHandler* m_target;
    int m_eventId;
    std::atomic<bool> m_closing{false};
    // Counted by the short-message events while they live.
    std::shared_ptr<std::atomic<int>> m_pendingMessages = std::make_shared<std::atomic<int>>(0);
};
} // namespace Tamlo::MIDI
