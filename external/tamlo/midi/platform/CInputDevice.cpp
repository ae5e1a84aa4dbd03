#include "tamlo/midi/platform/CInputDevice.h"

#include <cerrno>
#include <new>
#include <poll.h>
#include <unistd.h>
#include <utility>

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

} // namespace

CInputDevice::CInputDevice(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance)
    : CDeviceBase(std::move(file), callback, instance)
{
}

CInputDevice* CInputDevice::Open(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance)
{
    auto* device = new (std::nothrow) CInputDevice(std::move(file), callback, instance);
    return Launch(device) ? device : nullptr;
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
        const short events = WaitFor(readable ? POLLIN : 0);
        if (!readable || !events)
            continue;
        const ssize_t got = read(m_file.Get(), chunk, sizeof chunk);
        // Input that arrives before start or after a reset is dropped, so a
        // message cut in half never reaches a buffer.
        if (got > 0 && m_started)
            m_parser.Feed(chunk, std::size_t(got));
        else if (got > 0)
            m_parser.Clear();
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            readable = false; // the device is gone: wait for reset or close only
    }
}

MIDIHDR* CInputDevice::CurrentBuffer()
{
    if (!m_current)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty())
            m_current = m_queue.front();
    }
    return m_current;
}

void CInputDevice::ShortMessage(DWORD packed)
{
    Notify(MIM_DATA, packed, TimeStamp());
}

void CInputDevice::ReturnBuffer(UINT message)
{
    if (!CurrentBuffer())
        return;
    m_current = nullptr; // the first queued header, which goes back now
    HandBackFirst(message, TimeStamp());
}

void CInputDevice::HandBackAll()
{
    m_started = false;
    m_parser.Clear();
    // Only what was queued when the reset began: a callback that queues a
    // buffer again must not keep the reset going.
    std::size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queued = m_queue.size();
    }
    while (queued-- > 0)
        ReturnBuffer(MIM_LONGDATA);
}
} // namespace Tamlo::MIDI::Platform
