#pragma once

class wxFrame;

// Enables or disables each MIDI and bank menu item together with its button.
// Both are looked up afresh by XRC name at every call, in the enabler's own
// frame, so a call while the frame is being destroyed finds what is left.
class CControlEnabler
{
public:
    explicit CControlEnabler(wxFrame& frame) : m_frame(frame) {}

    void EnableMidiControls(bool enable);
    void EnableBankControls(bool enable);

private:
    void Enable(const char* menuItem, const char* button, bool enable);

    wxFrame& m_frame;
};
