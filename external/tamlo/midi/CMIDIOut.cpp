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
    midiOutClose(m_handle);
}
} // namespace Tamlo::MIDI
