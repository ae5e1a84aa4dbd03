#include "tamlo/midi/CMIDIOut.h"

#include "tamlo/midi/MidiProc.h"
#include "tamlo/midi/XMMBase.h"

namespace Tamlo::MIDI
{
CMIDIOut::CMIDIOut(UINT deviceIndex)
{
    const MMRESULT result = midiOutOpen(&m_handle, deviceIndex, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR)
        throw XMMBase<CMIDIOut>(result);
}

CMIDIOut::CMIDIOut(UINT deviceIndex, IMIDIOut* sink)
{
    const MMRESULT result =
        midiOutOpen(&m_handle, deviceIndex, reinterpret_cast<DWORD_PTR>(&MidiOutProc),
                    reinterpret_cast<DWORD_PTR>(sink), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR)
        throw XMMBase<CMIDIOut>(result);
}

CMIDIOut::~CMIDIOut()
{
    // Fails only when called from the device's own callback, which the
    // stream never does; a destructor could not keep the device open anyway.
    [[maybe_unused]] const MMRESULT closed = midiOutClose(m_handle);
}
} // namespace Tamlo::MIDI
