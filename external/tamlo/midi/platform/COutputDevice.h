#pragma once

#include "tamlo/midi/platform/CDeviceBase.h"

namespace Tamlo::MIDI::Platform
{
// An open MIDI output (HMIDIOUT). Its thread writes each queued header whole
// and in order, then reports it with MOM_DONE.
class COutputDevice : public CDeviceBase
{
public:
    // Null when the device's thread cannot be started.
    static COutputDevice* Open(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance);

    MMRESULT LongMsg(MIDIHDR* header, UINT size) { return Enqueue(header, size); }

private:
    COutputDevice(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance);

    void Run() override;
    void HandBackAll() override;
    UINT OpenMessage() const override { return MOM_OPEN; }
    UINT CloseMessage() const override { return MOM_CLOSE; }
    void Call(DWORD_PTR callback, UINT message, DWORD_PTR instance, DWORD_PTR param1,
              DWORD_PTR param2) override
    {
        reinterpret_cast<MIDIOUTPROC>(callback)(this, message, instance, param1, param2);
    }

    // Writes the header's bytes; false when a reset or the close cut it short.
    bool WriteAll(const MIDIHDR* header);

    bool m_writable = true; // false once the device is gone; layer's thread only
};
} // namespace Tamlo::MIDI::Platform
