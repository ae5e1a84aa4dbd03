#include "tamlo/midi/CMIDIIn.h"

#include "tamlo/midi/MidiProc.h"
#include "tamlo/midi/XMMBase.h"

namespace Tamlo::MIDI
{
CMIDIIn::CMIDIIn(UINT deviceIndex)
{
    const MMRESULT result = midiInOpen(&m_handle, deviceIndex, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR)
        throw XMMBase<CMIDIIn>(result);
}

CMIDIIn::CMIDIIn(UINT deviceIndex, IMIDIIn* sink)
{
    const MMRESULT result =
        midiInOpen(&m_handle, deviceIndex, reinterpret_cast<DWORD_PTR>(&MidiInProc),
                   reinterpret_cast<DWORD_PTR>(sink), CALLBACK_FUNCTION | MIDI_IO_STATUS);
    if (result != MMSYSERR_NOERROR)
        throw XMMBase<CMIDIIn>(result);
}

CMIDIIn::~CMIDIIn()
{
    // Fails only when called from the device's own callback, which the
    // stream never does; a destructor could not keep the device open anyway.
    [[maybe_unused]] const MMRESULT closed = midiInClose(m_handle);
}
} // namespace Tamlo::MIDI
