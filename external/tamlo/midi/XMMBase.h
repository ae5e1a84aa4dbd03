#pragma once

#include "tamlo/midi/platform/WinMM.h"

#include <wx/string.h>

namespace Tamlo::MIDI
{
// Thrown by value when a MIDI device cannot be opened; Device is CMIDIIn or
// CMIDIOut and chooses where the error text comes from.
template <typename Device> class XMMBase
{
public:
    explicit XMMBase(MMRESULT result) : m_result(result) {}

    // The driver's text for the code, or "Unknown error"; returns the result
    // of the text query.
    MMRESULT GetErrorText(wxString& text) const;

private:
    MMRESULT m_result;
};

class CMIDIIn;
class CMIDIOut;
template <> MMRESULT XMMBase<CMIDIIn>::GetErrorText(wxString& text) const;
template <> MMRESULT XMMBase<CMIDIOut>::GetErrorText(wxString& text) const;
} // namespace Tamlo::MIDI
