/*
 * Runs an output device's thread. It takes the first queued header without removing it, writes all
 * its bytes to the device file, and only then hands it back with MOM_DONE, so headers finish one
 * at a time in queue order. Requests from other threads are served between headers and can cut a
 * write short.
 */
#include "tamlo/midi/platform/COutputDevice.h"

#include <cerrno>
#include <new>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace Tamlo::MIDI::Platform
{
COutputDevice::COutputDevice(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance)
    : CDeviceBase(std::move(file), callback, instance)
{
}

COutputDevice* COutputDevice::Open(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance)
{
    auto* device = new (std::nothrow) COutputDevice(std::move(file), callback, instance);
    return Launch(device) ? device : nullptr;
}

void COutputDevice::Run()
{
    while (!ServeRequests())
    {
        MIDIHDR* header = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The header stays queued while it is written; HandBackFirst removes it afterwards.
            if (!m_queue.empty())
                header = m_queue.front();
        }
        if (!header)
        {
            WaitFor(0);
            continue;
        }
        // A cut-short header stays queued; the reset or close hands it back.
        if (WriteAll(header))
            HandBackFirst(MOM_DONE, 0);
    }
}

bool COutputDevice::WriteAll(const MIDIHDR* header)
{
    DWORD sent = 0;
    while (m_writable && sent < header->dwBufferLength)
    {
        if (DeviceFailed())
        {
            m_writable = false; // as a vanished device: what is queued is reported unsent
            break;
        }
        const short events = WaitFor(POLLOUT);
        // A pending reset or close stops the write mid-header, and ServeRequests in Run then deals
        // with it.
        if (RequestPending())
            return false;
        if (!events)
            continue;
        const ssize_t put =
            write(m_file.Get(), header->lpData + sent, header->dwBufferLength - sent);
        // A short write advances sent and loops; EAGAIN and EINTR just retry after the next wait.
        if (put > 0)
            sent += DWORD(put);
        else if (put < 0 && errno != EAGAIN && errno != EINTR)
            m_writable = false; // the device is gone: what is queued is reported unsent
    }
    return true;
}

void COutputDevice::HandBackAll()
{
    std::size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queued = m_queue.size();
    }
    // The count is taken once up front, so headers queued again by a MOM_DONE callback are not
    // handed back by this reset.
    while (queued-- > 0)
        HandBackFirst(MOM_DONE, 0);
}
} // namespace Tamlo::MIDI::Platform
