#pragma once

#include "tamlo/midi/platform/WinMM.h"

namespace Tamlo::MIDI
{
// Receives the messages of an open MIDI output on the driver's thread.
// Objects are never deleted through this interface.
class IMIDIOut
{
public:
    virtual void OnClose() = 0;
    virtual void OnDone(MIDIHDR* header) = 0;
    virtual void OnOpen() = 0;
    virtual void OnPositionCB(DWORD_PTR param1, DWORD_PTR param2) = 0;

protected:
    ~IMIDIOut() = default;
};
} // namespace Tamlo::MIDI
