#pragma once

#include "tamlo/midi/dialog/CDlgMIDIBaseWrap.h"

// The modal MIDI port dialog: the input and output device lists, bound to
// the dialog's settings, which the caller sets before showing it.
class CDlgMIDI : public CDlgMIDIBaseWrap
{
public:
    CDlgMIDI(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
             const wxSize& size, long style);

private:
    wxDECLARE_CLASS(CDlgMIDI);
    wxDECLARE_EVENT_TABLE();
};
