/*
 * Fills a device list box and binds it to the matching port name in the dialog's copy of the
 * settings.
 */
#include "tamlo/midi/dialog/CDlgMIDIBase.h"

#include "tamlo/midi/MIDIDevices.h"
#include "tamlo/midi/dialog/CListBoxValidator.h"

#include <wx/listbox.h>

namespace Tamlo::MIDI
{
void CDlgMIDIBase::FillDeviceList(wxListBox* list, Side side)
{
    list->Clear();
    // Row 0 is the disabled choice, so device index n lands in row n + 1.
    list->Append("<Disabled>");
    const bool input = side == Side::Input;
    const int count = input ? GetInputDeviceCount() : GetOutputDeviceCount();
    for (int index = 0; index < count; ++index)
        list->Append(input ? GetInputDeviceName(index) : GetOutputDeviceName(index));
}

void CDlgMIDIBase::AttachValidator(Side side, wxListBox* list)
{
    list->SetValidator(
        CListBoxValidator(side == Side::Input ? &m_settings.inputName : &m_settings.outputName));
}
} // namespace Tamlo::MIDI
