/*
 * Reads and writes the MIDI port choices in the global wxConfig under the In and Out groups, with
 * defaults where an entry is absent.
 */
#include "tamlo/midi/CMIDISettings.h"

#include <wx/config.h>

namespace Tamlo::MIDI
{
namespace
{
// Not empty, so CStream still looks this name up and opens no device unless one carries exactly
// this name.
const wxString kNoName = "<no name>";
} // namespace

void CMIDISettings::Load()
{
    wxConfigBase* config = wxConfigBase::Get();
    config->SetPath("/MIDI/In/");
    inputName = config->Read("Name", kNoName);
    bufferCount = config->Read("BufferCnt", 8L);
    bufferSize = config->Read("BufferSize", 2048L);
    config->SetPath("/MIDI/Out/");
    outputName = config->Read("Name", kNoName);
}

void CMIDISettings::Save() const
{
    wxConfigBase* config = wxConfigBase::Get();
    config->SetPath("/MIDI/In/");
    config->Write("Name", inputName);
    config->Write("BufferCnt", bufferCount);
    config->Write("BufferSize", bufferSize);
    config->SetPath("/MIDI/Out/");
    config->Write("Name", outputName);
    config->Flush();
}
} // namespace Tamlo::MIDI
