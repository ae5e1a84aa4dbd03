/*
 * Runs a device's own thread, which makes every callback, and the handshakes other threads use
 * with it. ThreadMain makes the open callback, releases Launch, runs the direction's loop, then
 * hands back all headers and makes the close callback. Reset and Close record a request under
 * m_mutex and call Wake, which sets m_woken and signals the wake event so that WaitFor returns;
 * ServeRequests answers resets through m_changed. Header flags change atomically, since other
 * threads read them while headers move through m_queue and m_reporting.
 */
#include "tamlo/midi/platform/CDeviceBase.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <system_error>
#include <utility>

namespace Tamlo::MIDI::Platform
{
CDeviceBase::CDeviceBase(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance)
    : m_file(std::move(file)), m_callback(callback), m_instance(instance)
{
}

CDeviceBase::~CDeviceBase() = default;

// After false the device has been deleted here and the caller must not touch it; after true the
// open callback has already been made.
bool CDeviceBase::Launch(CDeviceBase* device)
{
    if (!device)
        return false;
    bool started = false;
    if (device->m_wake.IsOpen())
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
        delete device;
        return false;
    }
    std::unique_lock<std::mutex> lock(device->m_mutex);
    device->m_changed.wait(lock, [device] { return device->m_opened; });
    return true;
}

void CDeviceBase::ThreadMain()
{
    // The open callback comes before m_opened is set, so Launch returns only after it.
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
    // On the device's own thread, a wait for ServeRequests would never end, so the headers are
    // handed back directly.
    if (std::this_thread::get_id() == m_thread.get_id())
    {
        // From inside a callback: the thread cannot wait for itself.
        HandBackAll();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each caller takes the next ticket: with tickets 1 and 2 asked before the thread looks,
    // ServeRequests records asked = 2, hands back once and sets m_resetsDone to 2, releasing both
    // waiters.
    const std::uint64_t ticket = ++m_resetsAsked;
    lock.unlock();
    Wake();
    lock.lock();
    m_changed.wait(lock, [&] { return m_resetsDone >= ticket; });
}

bool CDeviceBase::Close()
{
    // Joining from the thread itself would deadlock, and std::thread::join throws in that case.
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
    // The lock is dropped while headers go back, because HandBackFirst locks m_mutex and a
    // callback may call Reset; asks that arrive meanwhile are caught by the loop's next test.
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
    // On the layer's thread the caller may be the very callback still listed in m_reporting, so
    // waiting would never end.
    if (std::this_thread::get_id() != m_thread.get_id())
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock,
                       [&] {
                           return std::find(m_reporting.begin(), m_reporting.end(), header) ==
                                  m_reporting.end();
                       });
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
    // The byte count is cleared and the done flag dropped before the header becomes visible in the
    // queue.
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
    // A weak compare-exchange in a loop: a failure reloads old with the current flags and retries,
    // so bits another thread changed meanwhile are kept.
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
    // The queue must not be empty. Listing the header and clearing its in-queue flag under one
    // lock means an Unprepare that sees the flag cleared also finds the header listed, and waits.
    MIDIHDR* header = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        header = m_queue.front();
        m_queue.pop_front();
        m_reporting.push_back(header);
        SetFlags(header, MHDR_DONE, MHDR_INQUEUE);
    }
    Notify(message, reinterpret_cast<DWORD_PTR>(header), param2);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reporting.pop_back(); // nested hand-backs have ended before this one
    }
    m_changed.notify_all();
}

void CDeviceBase::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
    m_wake.Signal();
}

short CDeviceBase::WaitFor(short deviceEvents)
{
    if (m_pollFailed)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_woken; });
        m_woken = false;
        return 0;
    }
    // A negative descriptor makes poll ignore the second entry, so with no device events only the
    // wake event is watched.
    pollfd fds[2] = {{m_wake.Get(), POLLIN, 0},
                     {deviceEvents ? m_file.Get() : -1, deviceEvents, 0}};
    int ready = 0;
    do
        ready = poll(fds, 2, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
    {
        m_pollFailed = true;
        return 0;
    }
    if (fds[0].revents)
        m_wake.Drain();
    return fds[1].revents;
}
} // namespace Tamlo::MIDI::Platform
