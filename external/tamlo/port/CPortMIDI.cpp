#include "tamlo/port/CPortMIDI.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CProtocolBase.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/CSysExBuffer.h"
#include "tamlo/midi/MIDIEvents.h"

namespace Tamlo::Port
{
CPortMIDI::CPortMIDI(std::uint8_t deviceId) : Kivra::Port::CPortMIDIBase(deviceId) {}

CPortMIDI::~CPortMIDI() = default;

void CPortMIDI::SetStream(MIDI::CStream* stream)
{
    m_stream = stream;
    // A message broken off with the old stream never goes on in the new one.
    m_dropUntilEnd = false;
}

void CPortMIDI::Attach(Kivra::Port::CProtocolBase* protocol)
{
    CPortMIDIBase::Attach(protocol);
}

int CPortMIDI::Send(Kivra::Port::CProtocolBase*, Kivra::CBitStreamO& stream)
{
    if (!m_stream)
        return -1;
    const MIDI::CSysExBuffer buffer(stream.GetBuffer(), int(stream.GetPos() / 8));
    if (!buffer.GetData())
        return -1; // not one framed message: nothing is sent
    m_stream->SendSysExSync(buffer);
    return 1;
}

int CPortMIDI::SendAsync(Kivra::Port::CProtocolBase* context, Kivra::CBitStreamO& stream)
{
    if (!m_stream)
        return -1;
    const MIDI::CSysExBuffer buffer(stream.GetBuffer(), int(stream.GetPos() / 8));
    return m_stream->SendSysExAsync(buffer, context);
}

const char* CPortMIDI::GetErrorText(Kivra::Port::EPortError code) const
{
    switch (code)
    {
    case Kivra::Port::PortOK:
        return "OK";
    case Kivra::Port::PortErrorMIDI:
        return "MIDI Error";
    case Kivra::Port::PortErrorManufacturer:
        return "Not a Orvane MIDI Message";
    case Kivra::Port::PortErrorDevice:
        return "Unknown MIDI Message";
    default:
        return "Unknown MIDI Error";
    }
}

void CPortMIDI::OnSysEx(MIDI::CEventSysEx& event)
{
    int length = 0;
    const unsigned char* data = event.GetData(&length);
    const bool starts = length > 0 && data[0] == 0xF0;
    const bool ends = length > 0 && data[length - 1] == 0xF7;
    // The rest of a message cut short holds no header; a piece that starts
    // anew is another message.
    if (m_dropUntilEnd && !starts)
    {
        m_dropUntilEnd = !ends;
        return;
    }
    Kivra::CBitStreamI stream(data, std::uint32_t(length) * 8);
    // Handlers learn when the bytes came in, not when the event was
    // dispatched: an answer can be older than the request sent since.
    const auto received = event.GetReceived();
    // Told apart before any checksum is looked at: the byte before a piece's
    // last matches by chance one time in 128, and the piece would pass for a
    // whole frame.
    m_dropUntilEnd = !ends && length == MIDI::CStream::kBufferSize;
    if (m_dropUntilEnd)
        ReceiveCutShortAt(stream, received);
    else
        ReceiveAt(stream, received); // a rejected frame is dropped without a trace
}

void CPortMIDI::OnSysExDone(MIDI::CEventSysExDone& event)
{
    // The protocol may have detached (and died) since it sent.
    auto* protocol = static_cast<Kivra::Port::CProtocolBase*>(event.GetContext());
    if (IsAttached(protocol))
        protocol->OnSent(event.GetId());
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPortMIDI, wxEvtHandler)
    EVT_MIDI_SYSEX_ANY(CPortMIDI::OnSysEx)
    EVT_MIDI_SYSEX_DONE_ANY(CPortMIDI::OnSysExDone)
wxEND_EVENT_TABLE();
// clang-format on
} // namespace Tamlo::Port
