#pragma once

#include "tamlo/midi/dialog/CDlgMIDIBase.h"

class wxListBox;

// Makes the controls of the MIDI port dialog: a column per direction with its
// label and list, and the OK and Cancel buttons.
class CDlgMIDIBaseWrap : public Tamlo::MIDI::CDlgMIDIBase
{
public:
    static constexpr int kInputListId = 10001;
    static constexpr int kOutputListId = 10002;

    void CreateControls();

protected:
    wxListBox* m_inputList = nullptr;
    wxListBox* m_outputList = nullptr;
};
