#pragma once

#include <wx/string.h>

namespace Tamlo::MIDI
{
// The remembered MIDI ports. Only the two names are used; the buffer count
// and size are kept as they were loaded.
class CMIDISettings
{
public:
    wxString inputName;
    wxString outputName;
    long bufferCount = 8;
    long bufferSize = 2048;

    // Reads "/MIDI/In/" Name, BufferCnt, BufferSize and "/MIDI/Out/" Name from
    // the global settings object, with their defaults when absent.
    void Load();
    // Writes them back and flushes the store, so a crash loses no choice.
    // Both leave the settings object's path at "/MIDI/Out/".
    void Save() const;
};
} // namespace Tamlo::MIDI
