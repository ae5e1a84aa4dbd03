#pragma once

#include "tamlo/midi/platform/WinMM.h"

namespace Tamlo::MIDI
{
class IMIDIIn;

// An open MIDI input device: construction opens it (or throws
// XMMBase<CMIDIIn>), destruction closes it.
class CMIDIIn
{
public:
    explicit CMIDIIn(UINT deviceIndex);
    // With the driver's messages going to the sink on the driver's thread.
    CMIDIIn(UINT deviceIndex, IMIDIIn* sink);
    ~CMIDIIn();
    CMIDIIn(const CMIDIIn&) = delete;
    CMIDIIn& operator=(const CMIDIIn&) = delete;

    HMIDIIN GetHandle() const { return m_handle; }

private:
    HMIDIIN m_handle = nullptr;
};
} // namespace Tamlo::MIDI
