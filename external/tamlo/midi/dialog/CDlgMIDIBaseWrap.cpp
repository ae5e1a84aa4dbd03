/*
 * Builds the MIDI port dialog's layout: a vertical top sizer holding two equal columns, one per
 * direction, each with a label over a single-selection list, and a right-aligned row with OK and
 * Cancel, whose wxID_OK and wxID_CANCEL ids give the dialog's default button handling.
 */
#include "tamlo/midi/dialog/CDlgMIDIBaseWrap.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// The list pointer goes back through the reference so the caller's member points at the new
// control; the list takes proportion 1 so it grows with the column.
wxBoxSizer* Column(wxWindow* parent, const wxString& label, int listId, wxListBox*& list)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(parent, wxID_STATIC, label, wxDefaultPosition, wxDefaultSize, 0),
                0, wxALL, 5);
    list = new wxListBox(parent, listId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    column->Add(list, 1, wxEXPAND, 5);
    return column;
}
} // namespace

void CDlgMIDIBaseWrap::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // SetSizer hands ownership of the sizer tree to the dialog.
    SetSizer(top);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    top->Add(columns, 1, wxEXPAND | wxALL, 5);
    columns->Add(Column(this, wxGetTranslation("MIDI in"), kInputListId, m_inputList), 1,
                 wxEXPAND | wxALL, 5);
    columns->Add(Column(this, wxGetTranslation("MIDI out"), kOutputListId, m_outputList), 1,
                 wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 5);
    auto* ok =
        new wxButton(this, wxID_OK, wxGetTranslation("OK"), wxDefaultPosition, wxDefaultSize, 0);
    ok->SetDefault();
    // A GTK list that takes the focus selects its first row; with the focus
    // on OK, a list shows no selection until the user makes one.
    ok->SetFocus();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel"), wxDefaultPosition,
                              wxDefaultSize, 0),
                 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}
