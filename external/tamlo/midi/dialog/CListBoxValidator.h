#pragma once

#include <wx/validate.h>

class wxListBox;

namespace Tamlo::MIDI
{
// Binds a list box's selection to a string: on display the first row equal
// to the string (letter case ignored) is selected; on OK the string becomes
// the selected row's text, or empty without a selection.
class CListBoxValidator : public wxValidator
{
public:
    explicit CListBoxValidator(wxString* value) : m_value(value) {}
    CListBoxValidator(const CListBoxValidator& other) = default;

    wxObject* Clone() const override { return new CListBoxValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    wxListBox* List() const;

    wxString* m_value;
};
} // namespace Tamlo::MIDI
