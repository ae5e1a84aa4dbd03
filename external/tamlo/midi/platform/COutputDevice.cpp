#include "tamlo/midi/platform/COutputDevice.h"

#include <cerrno>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
COutputDevice::COutputDevice(int fd, DWORD_PTR callback, DWORD_PTR instance)
    : CDeviceBase(fd, callback, instance)
{
}

COutputDevice* COutputDevice::Open(int fd, DWORD_PTR callback, DWORD_PTR instance)
{
    auto* device = new (std::nothrow) COutputDevice(fd, callback, instance);
    return Launch(device, fd) ? device : nullptr;
}

void COutputDevice::Run()
{
    while (!ServeRequests())
    {
        MIDIHDR* header = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_queue.empty())
                header = m_queue.front();
        }
        if (!header)
        {
            pollfd wake = {m_wake, POLLIN, 0};
            poll(&wake, 1, -1);
            DrainWake();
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
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
        {
            DrainWake();
            if (RequestPending())
                return false;
        }
        if (!fds[1].revents)
            continue;
        const ssize_t put = write(m_fd, header->lpData + sent, header->dwBufferLength - sent);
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
    while (queued-- > 0)
        HandBackFirst(MOM_DONE, 0);
}
} // namespace Tamlo::MIDI::Platform
