#pragma once

#include "kivra/port/CPortMIDIBase.h"

#include <wx/event.h>

#include <cstdint>

namespace Tamlo::MIDI
{
class CEventSysEx;
class CEventSysExDone;
class CStream;
} // namespace Tamlo::MIDI

namespace Tamlo::Port
{
// The MIDI port of the device protocol: receives the stream's SysEx events
// on the GUI thread and hands each buffer to the framing, and sends the
// protocols' frames through the stream, which it does not own. A message
// longer than one input buffer of the stream arrives in pieces: the first
// goes to the framing marked cut short, the others are dropped up to the
// piece that ends the message.
class CPortMIDI : public wxEvtHandler, public Kivra::Port::CPortMIDIBase
{
public:
    explicit CPortMIDI(std::uint8_t deviceId);
    ~CPortMIDI() override;

    // The stream to send through; replaces any earlier one, owns none.
    void SetStream(MIDI::CStream* stream);

    void Attach(Kivra::Port::CProtocolBase* protocol) override;
    // Sends the frame and waits for the driver; 1, or -1 when nothing was
    // sent (no stream, or bytes that are not one framed SysEx message).
    int Send(Kivra::Port::CProtocolBase* protocol, Kivra::CBitStreamO& stream) override;
    // Queues the frame; the send id, or -1 when nothing was sent (no stream,
    // no open output, or bytes that are not one framed SysEx message).
    int SendAsync(Kivra::Port::CProtocolBase* context, Kivra::CBitStreamO& stream) override;
    const char* GetErrorText(Kivra::Port::EPortError code) const override;

    void OnSysEx(MIDI::CEventSysEx& event);
    void OnSysExDone(MIDI::CEventSysExDone& event);

private:
    MIDI::CStream* m_stream = nullptr;
    // Set from the first piece of a message cut short until its last.
    bool m_dropUntilEnd = false;

    wxDECLARE_EVENT_TABLE();
};
} // namespace Tamlo::Port
