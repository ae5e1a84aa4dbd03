/*
 * Fetches the driver's text for a stored result code, choosing the input or output text query by
 * the template's device type.
 */
#include "tamlo/midi/XMMBase.h"

namespace Tamlo::MIDI
{
namespace
{
MMRESULT ErrorText(MMRESULT (*query)(MMRESULT, LPWSTR, UINT), MMRESULT code, wxString& text)
{
    WCHAR buffer[MAXERRORLENGTH] = {};
    const MMRESULT result = query(code, buffer, MAXERRORLENGTH);
    // When the query itself fails, the text falls back to a fixed message, and the query's own
    // result is what the caller gets back.
    text = result == MMSYSERR_NOERROR ? wxString(buffer) : wxString("Unknown error");
    return result;
}
} // namespace

template <> MMRESULT XMMBase<CMIDIIn>::GetErrorText(wxString& text) const
{
    return ErrorText(&midiInGetErrorTextW, m_result, text);
}

template <> MMRESULT XMMBase<CMIDIOut>::GetErrorText(wxString& text) const
{
    return ErrorText(&midiOutGetErrorTextW, m_result, text);
}
} // namespace Tamlo::MIDI
