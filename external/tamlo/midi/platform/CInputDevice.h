#pragma once

#include "tamlo/midi/platform/CDeviceBase.h"
#include "tamlo/midi/platform/CInputParser.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace Tamlo::MIDI::Platform
{
// An open MIDI input (HMIDIIN). Its thread reads the device file and splits
// the bytes: SysEx into the queued buffers, short messages to MIM_DATA.
class CInputDevice : public CDeviceBase, private CInputParser::ISink
{
public:
    // Takes the open device file; the callback, when not 0, receives the
    // MIM_ messages with the instance value.
    // Null when the device's thread cannot be started.
    static CInputDevice* Open(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance);

    MMRESULT AddBuffer(MIDIHDR* header, UINT size) { return Enqueue(header, size); }
    void StartInput();
    void StopInput();

private:
    CInputDevice(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance);

    void Run() override;
    void HandBackAll() override;
    UINT OpenMessage() const override { return MIM_OPEN; }
    UINT CloseMessage() const override { return MIM_CLOSE; }
    void Call(DWORD_PTR callback, UINT message, DWORD_PTR instance, DWORD_PTR param1,
              DWORD_PTR param2) override
    {
        reinterpret_cast<MIDIINPROC>(callback)(this, message, instance, param1, param2);
    }

    MIDIHDR* CurrentBuffer() override;
    void ReturnBuffer(UINT message) override;
    void ShortMessage(DWORD packed) override;
    DWORD TimeStamp() const;

    std::atomic<bool> m_started{false};
    std::atomic<std::int64_t> m_startedAt{0};

    // Touched by the layer's thread only.
    CInputParser m_parser{*this};
    MIDIHDR* m_current = nullptr;
};
} // namespace Tamlo::MIDI::Platform
