/*
 * Routes WinMM-style driver callbacks to the sink object whose pointer arrived as the instance
 * value. Short messages are unpacked from param1 before the switch, while the long-buffer messages
 * reinterpret the same param1 as a header pointer.
 */
#include "tamlo/midi/MidiProc.h"

#include "tamlo/midi/IMIDIIn.h"
#include "tamlo/midi/IMIDIOut.h"

namespace Tamlo::MIDI
{
void MidiInProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
{
    auto* sink = reinterpret_cast<IMIDIIn*>(instance);
    // param1 packs a short message low byte first: for 0x00403C90 the status is 0x90, data1 is
    // 0x3C and data2 is 0x40. All three are computed for every message but used only by the
    // short-message cases.
    const auto status = static_cast<unsigned char>(param1 & 0xFF);
    const auto data1 = static_cast<unsigned char>((param1 >> 8) & 0xFF);
    const auto data2 = static_cast<unsigned char>((param1 >> 16) & 0xFF);
    const auto time = static_cast<DWORD>(param2);
    // Meaningful only for MIM_LONGDATA and MIM_LONGERROR, where param1 holds the buffer's address.
    auto* header = reinterpret_cast<MIDIHDR*>(param1);
    switch (message)
    {
    case MIM_OPEN:
        sink->OnOpen();
        break;
    case MIM_CLOSE:
        sink->OnClose();
        break;
    case MIM_DATA:
        sink->OnData(status, data1, data2, time);
        break;
    case MIM_LONGDATA:
        sink->OnLongData(header, time);
        break;
    case MIM_ERROR:
        sink->OnError(status, data1, data2, time);
        break;
    case MIM_LONGERROR:
        sink->OnLongError(header, time);
        break;
    case MIM_MOREDATA:
        sink->OnMoreData(status, data1, data2, time);
        break;
    default:
        break;
    }
}

void MidiOutProc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
{
    auto* sink = reinterpret_cast<IMIDIOut*>(instance);
    switch (message)
    {
    case MOM_OPEN:
        sink->OnOpen();
        break;
    case MOM_CLOSE:
        sink->OnClose();
        break;
    case MOM_DONE:
        sink->OnDone(reinterpret_cast<MIDIHDR*>(param1));
        break;
    case MOM_POSITIONCB:
        sink->OnPositionCB(param1, param2);
        break;
    default:
        break;
    }
}
} // namespace Tamlo::MIDI
