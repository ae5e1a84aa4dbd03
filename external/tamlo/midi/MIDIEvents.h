#pragma once

#include <wx/event.h>

#include <chrono>
#include <memory>

namespace Tamlo::MIDI
{
// The events that the MIDI stream posts to its target.
extern const wxEventType EVT_MIDI_MSG;
extern const wxEventType EVT_MIDI_SYSEX;
extern const wxEventType EVT_MIDI_SYSEX_DONE;

// A short MIDI message.
class CEventMsg : public wxEvent
{
public:
    CEventMsg(int id, unsigned char status, unsigned char data1, unsigned char data2);

    wxEvent* Clone() const override { return new CEventMsg(*this); }

    unsigned char GetStatus() const { return m_status; }
    unsigned char GetData1() const { return m_data1; }
    unsigned char GetData2() const { return m_data2; }

private:
    unsigned char m_status;
    unsigned char m_data1;
    unsigned char m_data2;
};

// The bytes of one returned input buffer. Complete is true when the driver
// returned it full or with a SysEx message ended in it, false when it
// returned it with an error. Built as the buffer comes back, so it carries
// the time at which the bytes were received, not the later time of dispatch.
class CEventSysEx : public wxEvent
{
public:
    CEventSysEx(int id, bool complete, const unsigned char* data, int length,
                std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now());
    CEventSysEx(const CEventSysEx& other);
    CEventSysEx& operator=(const CEventSysEx&) = delete;

    wxEvent* Clone() const override { return new CEventSysEx(*this); }

    bool IsComplete() const { return m_complete; }
    const unsigned char* GetData(int* length = nullptr) const;
    int GetLength() const { return m_length; }
    std::chrono::steady_clock::time_point GetReceived() const { return m_received; }

private:
    bool m_complete;
    int m_length;
    std::chrono::steady_clock::time_point m_received;
    std::unique_ptr<unsigned char[]> m_data;
};

// An asynchronous send has finished.
class CEventSysExDone : public wxEvent
{
public:
    CEventSysExDone(int id, int sendId, void* context);

    wxEvent* Clone() const override { return new CEventSysExDone(*this); }

    // The send id, not the event's window id.
    int GetId() const { return m_sendId; }
    void* GetContext() const { return m_context; }

private:
    int m_sendId;
    void* m_context;
};

using CEventSysExFunction = void (wxEvtHandler::*)(CEventSysEx&);
using CEventSysExDoneFunction = void (wxEvtHandler::*)(CEventSysExDone&);
using CEventMsgFunction = void (wxEvtHandler::*)(CEventMsg&);
} // namespace Tamlo::MIDI

// Event table entries for any window id.
#define EVT_MIDI_SYSEX_ANY(func)                                                                   \
    wx__DECLARE_EVT1(Tamlo::MIDI::EVT_MIDI_SYSEX, wxID_ANY,                                        \
                     wxEVENT_HANDLER_CAST(Tamlo::MIDI::CEventSysExFunction, func))
#define EVT_MIDI_SYSEX_DONE_ANY(func)                                                              \
    wx__DECLARE_EVT1(Tamlo::MIDI::EVT_MIDI_SYSEX_DONE, wxID_ANY,                                   \
                     wxEVENT_HANDLER_CAST(Tamlo::MIDI::CEventSysExDoneFunction, func))
#define EVT_MIDI_MSG_ANY(func)                                                                     \
    wx__DECLARE_EVT1(Tamlo::MIDI::EVT_MIDI_MSG, wxID_ANY,                                          \
                     wxEVENT_HANDLER_CAST(Tamlo::MIDI::CEventMsgFunction, func))
