#include "tamlo/midi/platform/CDeviceBase.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
CDeviceBase::CDeviceBase(int fd, DWORD_PTR callback, DWORD_PTR instance)
    : m_fd(fd), m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_callback(callback),
      m_instance(instance)
{
}

CDeviceBase::~CDeviceBase()
{
    if (m_wake >= 0)
        close(m_wake);
    if (m_fd >= 0)
        close(m_fd);
}

bool CDeviceBase::Launch(CDeviceBase* device, int fd)
{
    if (!device)
    {
        close(fd);
        return false;
    }
    bool started = false;
    if (device->m_wake >= 0)
    {
        try
        {
            device->m_thread = std::thread([device] { device->ThreadMain(); });
            started = true;
        }
        catch (const std::system_error&)
        {
        }
    }
    if (!started)
    {
        delete device; // closes the file
        return false;
    }
    std::unique_lock<std::mutex> lock(device->m_mutex);
    device->m_changed.wait(lock, [device] { return device->m_opened; });
    return true;
}

void CDeviceBase::ThreadMain()
{
    Notify(OpenMessage());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened = true;
    }
    m_changed.notify_all();
    Run();
    HandBackAll();
    Notify(CloseMessage());
}

void CDeviceBase::Reset()
{
    if (std::this_thread::get_id() == m_thread.get_id())
    {
        // From inside a callback: the thread cannot wait for itself.
        HandBackAll();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t ticket = ++m_resetsAsked;
    Wake();
    m_changed.wait(lock, [&] { return m_resetsDone >= ticket; });
}

bool CDeviceBase::Close()
{
    if (std::this_thread::get_id() == m_thread.get_id())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closeAsked = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool CDeviceBase::ServeRequests()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_resetsDone < m_resetsAsked)
    {
        const std::uint64_t asked = m_resetsAsked;
        lock.unlock();
        HandBackAll();
        lock.lock();
        m_resetsDone = asked;
        m_changed.notify_all();
    }
    return m_closeAsked;
}

bool CDeviceBase::RequestPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closeAsked || m_resetsDone < m_resetsAsked;
}

MMRESULT CDeviceBase::Prepare(MIDIHDR* header, UINT size)
{
    if (!header || size < sizeof(MIDIHDR) || !header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    SetFlags(header, MHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT CDeviceBase::Unprepare(MIDIHDR* header, UINT size)
{
    if (!header || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    if (LoadFlags(header) & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (std::this_thread::get_id() != m_thread.get_id())
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_reporting != header; });
    }
    SetFlags(header, 0, MHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT CDeviceBase::Enqueue(MIDIHDR* header, UINT size)
{
    if (!header || size < sizeof(MIDIHDR) || !header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    const DWORD flags = LoadFlags(header);
    if (!(flags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (flags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwBytesRecorded = 0;
    SetFlags(header, MHDR_INQUEUE, MHDR_DONE);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(header);
    }
    Wake();
    return MMSYSERR_NOERROR;
}

DWORD CDeviceBase::LoadFlags(const MIDIHDR* header)
{
    return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE);
}

void CDeviceBase::SetFlags(MIDIHDR* header, DWORD set, DWORD clear)
{
    DWORD old = __atomic_load_n(&header->dwFlags, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&header->dwFlags, &old, (old & ~clear) | set, true,
                                        __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    {
    }
}

void CDeviceBase::Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    if (m_callback)
        Call(m_callback, message, m_instance, param1, param2);
}

void CDeviceBase::HandBackFirst(UINT message, DWORD_PTR param2)
{
    MIDIHDR* header = nullptr;
    // Not null when a callback resets the device: its own header is still in use.
    const MIDIHDR* outer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        header = m_queue.front();
        m_queue.pop_front();
        outer = m_reporting;
        m_reporting = header;
        SetFlags(header, MHDR_DONE, MHDR_INQUEUE);
    }
    Notify(message, reinterpret_cast<DWORD_PTR>(header), param2);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reporting = outer;
    }
    m_changed.notify_all();
}

void CDeviceBase::Wake()
{
    const std::uint64_t one = 1;
    // A full counter already wakes the thread, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void CDeviceBase::DrainWake()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
}
} // namespace Tamlo::MIDI::Platform
