/*
 * Moves a bound string into and out of a list box's selection when the dialog transfers its data.
 */
#include "tamlo/midi/dialog/CListBoxValidator.h"

#include <wx/listbox.h>

namespace Tamlo::MIDI
{
wxListBox* CListBoxValidator::List() const
{
    return wxDynamicCast(GetWindow(), wxListBox);
}

bool CListBoxValidator::TransferToWindow()
{
    if (wxListBox* list = List())
    {
        const int row = list->FindString(*m_value, false);
        // An unmatched string, such as a device no longer present, leaves the current selection as
        // it is.
        if (row != wxNOT_FOUND)
            list->SetSelection(row);
    }
    return true;
}

bool CListBoxValidator::TransferFromWindow()
{
    if (wxListBox* list = List())
        *m_value = list->GetSelection() == wxNOT_FOUND ? wxString() : list->GetStringSelection();
    return true;
}
} // namespace Tamlo::MIDI
