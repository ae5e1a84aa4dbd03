/*
 * Makes MIDI streams for a wx event target from a settings record, from the loaded settings, or
 * from the MIDI port dialog, and turns any exception from the stream constructor into a null
 * result.
 */
#include "tamlo/midi/dialog/CStreamFactory.h"

#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/dialog/CDlgMIDI.h"

#include <wx/app.h>
#include <wx/intl.h>

namespace Tamlo::MIDI
{
CStreamFactory& CStreamFactory::Instance()
{
    // A function-local static is built once, on first use, and C++11 makes that initialisation
    // thread-safe.
    static CStreamFactory factory;
    return factory;
}

std::unique_ptr<CStream> CStreamFactory::CreateStream(const CMIDISettings& settings,
                                                      wxEvtHandler* target, int eventId)
{
    try
    {
        return std::make_unique<CStream>(settings, target, eventId);
    }
    catch (...)
    {
        return nullptr;
    }
}

std::unique_ptr<CStream> CStreamFactory::OpenFromConfig(wxEvtHandler* target, int eventId)
{
    CMIDISettings settings;
    settings.Load();
    return CreateStream(settings, target, eventId);
}

std::unique_ptr<CStream> CStreamFactory::OpenWithDialog(wxEvtHandler* target, int eventId)
{
    const wxString caption = wxGetTranslation("MIDI Interfaces");
    wxApp* app = dynamic_cast<wxApp*>(wxApp::GetInstance());
    CDlgMIDI dialog(app ? app->GetTopWindow() : nullptr, 10000, caption, wxDefaultPosition,
                    wxSize(400, 200), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CMIDISettings remembered;
    remembered.Load();
    // Seeding the dialog with the remembered settings makes the validators select the last used
    // ports when it shows.
    dialog.SetSettings(remembered);
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;

    CMIDISettings chosen;
    dialog.GetSettings(chosen);
    std::unique_ptr<CStream> stream = CreateStream(chosen, target, eventId);
    // Saving only after a stream opened keeps a failed choice from replacing the remembered ports.
    if (stream)
        chosen.Save();
    return stream;
}
} // namespace Tamlo::MIDI
