#pragma once

#include "tamlo/midi/CMIDISettings.h"

#include <wx/dialog.h>

class wxListBox;

namespace Tamlo::MIDI
{
// The MIDI port dialog's data: its own copy of the port settings, whose two
// names the lists are bound to.
class CDlgMIDIBase : public wxDialog
{
public:
    enum class Side
    {
        Input,
        Output
    };

    void SetSettings(const CMIDISettings& settings) { m_settings = settings; }
    void GetSettings(CMIDISettings& settings) const { settings = m_settings; }

    // "<Disabled>" first, then every device name of the side in driver order.
    void FillDeviceList(wxListBox* list, Side side);
    void AttachValidator(Side side, wxListBox* list);

protected:
    CMIDISettings m_settings;
};
} // namespace Tamlo::MIDI
