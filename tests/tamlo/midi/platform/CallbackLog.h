/*
 * Stands in for the application's MIDI callback. InputCallback or OutputCallback is passed as the
 * callback and Instance as the instance value, and Proc turns that value back into the log. Proc
 * may run on the layer's own thread, so every access to the entries goes through one mutex. A
 * condition variable wakes WaitFor after each new entry.
 */
#pragma once

#include "tamlo/midi/platform/WinMM.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Records every callback the layer makes, with the thread it came on and, for
// a returned buffer, the bytes it held at that moment.
class CallbackLog
{
public:
    struct Entry
    {
        UINT message;
        DWORD_PTR param1;
        DWORD_PTR param2;
        std::thread::id thread;
        std::vector<unsigned char> bytes;
        DWORD flags = 0;
    };

    template <typename Handle>
    static void Proc(Handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
    {
        auto* log = reinterpret_cast<CallbackLog*>(instance);
        Entry entry{message, param1, param2, std::this_thread::get_id(), {}, 0};
        // A returned output buffer is copied for its whole length, while an input buffer is copied
        // only for the bytes recorded in it.
        if (message == MIM_LONGDATA || message == MIM_LONGERROR || message == MOM_DONE)
        {
            const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
            const DWORD count =
                message == MOM_DONE ? header->dwBufferLength : header->dwBytesRecorded;
            entry.bytes.assign(header->lpData, header->lpData + count);
            entry.flags = header->dwFlags;
        }
        {
            std::lock_guard<std::mutex> lock(log->m_mutex);
            log->m_entries.push_back(std::move(entry));
        }
        // Notifying after the lock is released lets a woken waiter take the mutex at once.
        log->m_changed.notify_all();
    }

    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
    static DWORD_PTR InputCallback() { return reinterpret_cast<DWORD_PTR>(&Proc<HMIDIIN>); }
    static DWORD_PTR OutputCallback() { return reinterpret_cast<DWORD_PTR>(&Proc<HMIDIOUT>); }

    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so callers can read it without holding the lock.
        return m_entries;
    }

    // The entries with this message, once there are at least count of them
    // (or after five seconds, whatever came).
    std::vector<Entry> WaitFor(UINT message, std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // On timeout, wait_for still returns with the lock held, and whatever matches is returned,
        // possibly fewer entries than count.
        m_changed.wait_for(lock, std::chrono::seconds(5),
                           [&] { return Matching(message).size() >= count; });
        return Matching(message);
    }

private:
    // Callers must hold m_mutex.
    std::vector<Entry> Matching(UINT message) const
    {
        std::vector<Entry> found;
        for (const Entry& entry : m_entries)
            if (entry.message == message)
                found.push_back(entry);
        return found;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};
