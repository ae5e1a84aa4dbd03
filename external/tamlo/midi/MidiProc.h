#pragma once

#include "tamlo/midi/platform/WinMM.h"

namespace Tamlo::MIDI
{
// The driver callbacks: each turns a driver message into a call of the sink
// given as instance value (an IMIDIIn or IMIDIOut pointer). Nothing else.
void MidiInProc(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                DWORD_PTR param2);
void MidiOutProc(HMIDIOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                 DWORD_PTR param2);
} // namespace Tamlo::MIDI
