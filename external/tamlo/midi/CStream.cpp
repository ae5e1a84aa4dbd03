#include "tamlo/midi/CStream.h"

#include "tamlo/midi/CMIDIBuffer.h"
#include "tamlo/midi/CMIDIIn.h"
#include "tamlo/midi/CMIDIOut.h"
#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CSysExBuffer.h"
#include "tamlo/midi/MIDIDevices.h"
#include "tamlo/midi/MIDIEvents.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <algorithm>
#include <cstring>

namespace Tamlo::MIDI
{
namespace
{
// dwUser of the header of an asynchronous send; the bare header of a
// synchronous send has 0 there, so the completion can tell the two apart.
constexpr DWORD_PTR kAsyncSend = 1;

int NextSendId()
{
    static wxCriticalSection lock;
    static int counter = 0;
    wxCriticalSectionLocker locker(lock);
    return ++counter;
}

wxEvtHandler* TopWindow()
{
    wxApp* app = dynamic_cast<wxApp*>(wxApp::GetInstance());
    return app ? app->GetTopWindow() : nullptr;
}
} // namespace

CStream::CStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId)
    : m_target(target ? target : TopWindow()), m_eventId(eventId)
{
    if (!settings.inputName.empty())
        m_input.reset(OpenInputDevice(settings.inputName, this));
    if (!settings.outputName.empty())
        m_output.reset(OpenOutputDevice(settings.outputName, this));
    if (!m_input)
        return;
    for (auto& entry : m_ring)
    {
        entry = std::make_unique<CMIDIBuffer>(kBufferSize);
        midiInPrepareHeader(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
        midiInAddBuffer(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
    }
    midiInStart(m_input->GetHandle());
}

CStream::~CStream()
{
    m_closing = true;
    if (m_input)
    {
        // The reset hands every queued buffer back; the flag makes the
        // callbacks ignore them.
        midiInReset(m_input->GetHandle());
        for (auto& entry : m_ring)
        {
            midiInUnprepareHeader(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
            entry->FreeData();
            entry.reset();
        }
        m_input.reset();
    }
    if (m_output)
    {
        // Pending sends come back through OnDone, which posts and frees them.
        midiOutReset(m_output->GetHandle());
        m_output.reset();
    }
}

bool CStream::IsOpen() const
{
    return m_input || m_output;
}

int CStream::SendSysExAsync(const CSysExBuffer& buffer, void* context)
{
    if (!m_output || !buffer.GetData())
        return -1;
    const int id = NextSendId();
    auto* out = new CMIDIBuffer(buffer.GetLength());
    out->SetContext(context);
    out->SetSendId(id);
    MIDIHDR* header = out->GetHeader();
    header->dwUser = kAsyncSend;
    std::memcpy(header->lpData, buffer.GetData(), std::size_t(buffer.GetLength()));
    midiOutPrepareHeader(m_output->GetHandle(), header, sizeof(MIDIHDR));
    if (midiOutLongMsg(m_output->GetHandle(), header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR)
    {
        // Refused: no completion will come, so the buffer is not the driver's.
        midiOutUnprepareHeader(m_output->GetHandle(), header, sizeof(MIDIHDR));
        delete out;
    }
    return id;
}

void CStream::SendSysExSync(const CSysExBuffer& buffer)
{
    if (!m_output || !buffer.GetData())
        return;
    MIDIHDR header = {};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<unsigned char*>(buffer.GetData()));
    header.dwBufferLength = DWORD(buffer.GetLength());
    header.dwBytesRecorded = DWORD(buffer.GetLength());
    midiOutPrepareHeader(m_output->GetHandle(), &header, sizeof header);
    if (midiOutLongMsg(m_output->GetHandle(), &header, sizeof header) == MMSYSERR_NOERROR &&
        !CMIDIBuffer::WaitDone(header))
    {
        // The header lives on this stack: take it back from the driver before
        // returning. The reset hands back every pending send.
        midiOutReset(m_output->GetHandle());
    }
    midiOutUnprepareHeader(m_output->GetHandle(), &header, sizeof header);
}

void CStream::OnData(unsigned char status, unsigned char data1, unsigned char data2, DWORD)
{
    // Only the device's thread posts, so the count cannot pass the bound.
    if (!m_target || *m_pendingMessages >= kMaxPendingMessages)
        return;
    CEventMsg event(m_eventId, status, data1, data2, m_pendingMessages);
    m_target->AddPendingEvent(event);
}

void CStream::OnMoreData(unsigned char status, unsigned char data1, unsigned char data2,
                         DWORD timeStamp)
{
    OnData(status, data1, data2, timeStamp);
}

void CStream::OnLongData(MIDIHDR* header, DWORD)
{
    PostSysEx(header, true);
}

void CStream::OnLongError(MIDIHDR* header, DWORD)
{
    PostSysEx(header, false);
}

void CStream::PostSysEx(const MIDIHDR* header, bool complete)
{
    if (m_closing)
        return;
    if (m_target)
    {
        // The driver never records more than the buffer holds; the bound
        // keeps a wrong count from reading past it all the same.
        const DWORD length = std::min(header->dwBytesRecorded, header->dwBufferLength);
        CEventSysEx event(m_eventId, complete,
                          reinterpret_cast<const unsigned char*>(header->lpData), int(length));
        m_target->AddPendingEvent(event);
    }
    RecycleInputBuffer();
}

void CStream::RecycleInputBuffer()
{
    // The ring entry, not the header the driver passed: input buffers come
    // back in the order in which the ring queued them.
    std::unique_ptr<CMIDIBuffer>& entry = m_ring[m_ringIndex];
    midiInUnprepareHeader(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
    entry->FreeData();
    entry = std::make_unique<CMIDIBuffer>(kBufferSize);
    midiInPrepareHeader(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
    midiInAddBuffer(m_input->GetHandle(), entry->GetHeader(), sizeof(MIDIHDR));
    m_ringIndex = (m_ringIndex + 1) % kRingSize;
}

void CStream::OnDone(MIDIHDR* header)
{
    if (header->dwUser != kAsyncSend)
        return; // a synchronous send's header: its caller still owns it
    CMIDIBuffer* buffer = CMIDIBuffer::FromHeader(header);
    if (buffer->GetSendId() != -1 && m_target)
    {
        CEventSysExDone event(m_eventId, buffer->GetSendId(), buffer->GetContext());
        m_target->AddPendingEvent(event);
    }
    midiOutUnprepareHeader(m_output->GetHandle(), header, sizeof(MIDIHDR));
    buffer->FreeData();
    delete buffer;
}
} // namespace Tamlo::MIDI
