/*
 * Implements the three MIDI event classes that a stream posts to a wx handler. Each constructor
 * tags the event with its registered type and stores the window id through SetId. A short message
 * keeps its three bytes. A SysEx event owns a private copy of its buffer, so it outlives the
 * driver's header, and a send-done event keeps the send id and opaque context.
 */
#include "tamlo/midi/MIDIEvents.h"

#include <cstring>

namespace Tamlo::MIDI
{
// Defined in this order in this one file, so they are allocated in this order.
const wxEventType EVT_MIDI_MSG = wxNewEventType();
const wxEventType EVT_MIDI_SYSEX = wxNewEventType();
const wxEventType EVT_MIDI_SYSEX_DONE = wxNewEventType();

CEventMsg::CEventMsg(int id, unsigned char status, unsigned char data1, unsigned char data2)
    : wxEvent(-1, EVT_MIDI_MSG), m_status(status), m_data1(data1), m_data2(data2)
{
    SetId(id);
}

CEventSysEx::CEventSysEx(int id, bool complete, const unsigned char* data, int length,
                         std::chrono::steady_clock::time_point received)
    : wxEvent(-1, EVT_MIDI_SYSEX), m_complete(complete), m_length(length > 0 ? length : 0),
      m_received(received), m_data(new unsigned char[m_length])
{
    SetId(id);
    // A negative length was clamped to zero above, so data is not read in that case and may then
    // be null.
    if (m_length > 0)
        std::memcpy(m_data.get(), data, std::size_t(m_length));
}

CEventSysEx::CEventSysEx(const CEventSysEx& other)
    : wxEvent(other), m_complete(other.m_complete), m_length(other.m_length),
      m_received(other.m_received), m_data(new unsigned char[other.m_length])
{
    if (m_length > 0)
        std::memcpy(m_data.get(), other.m_data.get(), std::size_t(m_length));
}

const unsigned char* CEventSysEx::GetData(int* length) const
{
    if (length)
        *length = m_length;
    return m_data.get();
}

CEventSysExDone::CEventSysExDone(int id, int sendId, void* context)
    : wxEvent(-1, EVT_MIDI_SYSEX_DONE), m_sendId(sendId), m_context(context)
{
    SetId(id);
}
} // namespace Tamlo::MIDI
