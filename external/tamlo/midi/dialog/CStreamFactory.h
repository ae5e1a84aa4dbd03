#pragma once

#include <memory>

class wxEvtHandler;

namespace Tamlo::MIDI
{
class CMIDISettings;
class CStream;

// Where every MIDI stream comes from: from a settings record, from the
// remembered settings, or from the user's choice in the MIDI port dialog.
// Null means none could be made.
class CStreamFactory
{
public:
    static CStreamFactory& Instance();

    std::unique_ptr<CStream> CreateStream(const CMIDISettings& settings, wxEvtHandler* target,
                                          int eventId);
    std::unique_ptr<CStream> OpenFromConfig(wxEvtHandler* target, int eventId);
    // Shows the dialog; on OK opens the chosen ports and, when a stream came
    // of it, saves the choice. Null when cancelled.
    std::unique_ptr<CStream> OpenWithDialog(wxEvtHandler* target, int eventId);

private:
    CStreamFactory() = default;
};
} // namespace Tamlo::MIDI
