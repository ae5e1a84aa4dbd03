#include "tamlo/midi/platform/CInputDevice.h"

#include <cerrno>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
namespace
{
std::int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Data bytes that follow a status byte.
int DataBytesOf(unsigned char status)
{
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
    default:
        return 2;
    }
}
} // namespace

CInputDevice::CInputDevice(int fd, DWORD_PTR callback, DWORD_PTR instance)
    : CDeviceBase(fd, callback, instance)
{
}

CInputDevice* CInputDevice::Open(int fd, DWORD_PTR callback, DWORD_PTR instance)
{
    auto* device = new (std::nothrow) CInputDevice(fd, callback, instance);
    if (!device)
    {
        close(fd);
        return nullptr;
    }
    if (!device->Start())
    {
        delete device; // closes the file
        return nullptr;
    }
    return device;
}

void CInputDevice::StartInput()
{
    m_startedAt = NowMilliseconds();
    m_started = true;
}

void CInputDevice::StopInput()
{
    m_started = false;
}

DWORD CInputDevice::TimeStamp() const
{
    return static_cast<DWORD>(NowMilliseconds() - m_startedAt.load());
}

void CInputDevice::Run()
{
    unsigned char chunk[1024];
    bool readable = true;
    while (!ServeRequests())
    {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {readable ? m_fd : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            DrainWake();
        if (!readable || !fds[1].revents)
            continue;
        const ssize_t got = read(m_fd, chunk, sizeof chunk);
        if (got > 0)
            Feed(chunk, std::size_t(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            readable = false; // the device is gone: wait for reset or close only
    }
}

void CInputDevice::Feed(const unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char byte = bytes[i];
        if (!m_started)
        {
            // Input that arrives before start (or after a reset) is dropped,
            // so a message cut in half never reaches a buffer.
            m_inSysEx = false;
            m_status = 0;
            continue;
        }
        if (byte >= 0xF8)
            Notify(MIM_DATA, byte, TimeStamp()); // real-time: never stored
        else if (byte == 0xF0 || (m_inSysEx && byte < 0x80) || (m_inSysEx && byte == 0xF7))
            FeedSysEx(byte);
        else
        {
            if (m_inSysEx)
            {
                // A status byte ends the message unfinished.
                m_inSysEx = false;
                ReturnCurrent(MIM_LONGERROR);
            }
            FeedShort(byte);
        }
    }
}

void CInputDevice::FeedSysEx(unsigned char byte)
{
    if (byte == 0xF0)
    {
        if (m_inSysEx)
            ReturnCurrent(MIM_LONGERROR); // the last message never ended
        m_inSysEx = true;
        m_status = 0;
    }
    MIDIHDR* header = Current();
    if (!header)
    {
        // No buffer queued: the byte is lost, as with any driver.
        if (byte == 0xF7)
            m_inSysEx = false;
        return;
    }
    header->lpData[header->dwBytesRecorded++] = static_cast<char>(byte);
    if (byte == 0xF7)
    {
        m_inSysEx = false;
        ReturnCurrent(MIM_LONGDATA);
    }
    else if (header->dwBytesRecorded >= header->dwBufferLength)
        ReturnCurrent(MIM_LONGDATA); // full: the message goes on in the next buffer
}

void CInputDevice::FeedShort(unsigned char byte)
{
    if (byte >= 0x80)
    {
        m_have = 0;
        m_status = byte == 0xF7 || byte == 0xF4 || byte == 0xF5 ? 0 : byte;
        if (m_status && DataBytesOf(m_status) == 0)
        {
            Notify(MIM_DATA, m_status, TimeStamp());
            m_status = 0;
        }
        return;
    }
    if (!m_status)
        return; // a data byte without a status to run on
    m_data[m_have++] = byte;
    if (m_have < DataBytesOf(m_status))
        return;
    const DWORD packed =
        DWORD(m_status) | DWORD(m_data[0]) << 8 | (m_have > 1 ? DWORD(m_data[1]) << 16 : 0);
    Notify(MIM_DATA, packed, TimeStamp());
    m_have = 0;
    if (m_status >= 0xF0)
        m_status = 0; // system common messages have no running status
}

MIDIHDR* CInputDevice::Current()
{
    if (!m_current)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty())
            m_current = m_queue.front();
    }
    return m_current;
}

void CInputDevice::ReturnCurrent(UINT message)
{
    MIDIHDR* header = Current();
    if (!header)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.pop_front();
    }
    m_current = nullptr;
    SetFlags(header, MHDR_DONE, MHDR_INQUEUE);
    Notify(message, reinterpret_cast<DWORD_PTR>(header), TimeStamp());
}

void CInputDevice::HandBackAll()
{
    m_started = false;
    m_inSysEx = false;
    m_status = 0;
    m_have = 0;
    // Only what was queued when the reset began: a callback that queues a
    // buffer again must not keep the reset going.
    std::size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queued = m_queue.size();
    }
    while (queued-- > 0)
        ReturnCurrent(MIM_LONGDATA);
}
} // namespace Tamlo::MIDI::Platform
