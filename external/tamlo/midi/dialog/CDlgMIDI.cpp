#include "tamlo/midi/dialog/CDlgMIDI.h"

wxIMPLEMENT_CLASS(CDlgMIDI, wxDialog);

CDlgMIDI::CDlgMIDI(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                   const wxSize& size, long style)
{
    // Command events of the lists and buttons stop at the dialog.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    Create(parent, id, caption, pos, size, style);
    CreateControls();
    Centre(wxBOTH);
    FillDeviceList(m_inputList, Side::Input);
    FillDeviceList(m_outputList, Side::Output);
    AttachValidator(Side::Input, m_inputList);
    AttachValidator(Side::Output, m_outputList);
}

// The buttons keep the dialog's default handling.
wxBEGIN_EVENT_TABLE(CDlgMIDI, CDlgMIDIBaseWrap) wxEND_EVENT_TABLE();
