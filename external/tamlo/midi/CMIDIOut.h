#pragma once

#include "tamlo/midi/platform/WinMM.h"

namespace Tamlo::MIDI
{
class IMIDIOut;

// An open MIDI output device: construction opens it (or throws
// XMMBase<CMIDIOut>), destruction closes it.
class CMIDIOut
{
public:
    explicit CMIDIOut(UINT deviceIndex);
    // With the driver's messages going to the sink on the driver's thread.
    CMIDIOut(UINT deviceIndex, IMIDIOut* sink);
    ~CMIDIOut();
    CMIDIOut(const CMIDIOut&) = delete;
    CMIDIOut& operator=(const CMIDIOut&) = delete;

    HMIDIOUT GetHandle() const { return m_handle; }

private:
    HMIDIOUT m_handle = nullptr;
};
} // namespace Tamlo::MIDI
