#pragma once

#include "tamlo/midi/platform/CDeviceFile.h"
#include "tamlo/midi/platform/CWakeEvent.h"
#include "tamlo/midi/platform/WinMM.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Tamlo::MIDI::Platform
{
// What an open input and an open output device share: the device file, the
// layer's thread that makes every callback, the queue of headers, and the
// hand-shakes through which a reset or a close waits for that thread.
class CDeviceBase
{
public:
    CDeviceBase(const CDeviceBase&) = delete;
    CDeviceBase& operator=(const CDeviceBase&) = delete;
    virtual ~CDeviceBase();

    // Hands every queued header back through the callback before it returns.
    void Reset();

    // Stops the thread: hands back what is queued, makes the close callback
    // and joins. No callback follows. False, doing nothing, when called from
    // a callback, where the thread would wait for itself: the device is
    // still open then.
    [[nodiscard]] bool Close();

    static MMRESULT Prepare(MIDIHDR* header, UINT size);
    // The done flag is set before the header's callback runs; from any other
    // thread this waits until that callback has returned, so the caller may
    // free the header (a synchronous send's lives on the sender's stack).
    MMRESULT Unprepare(MIDIHDR* header, UINT size);

    // Header flags are read by other threads while the layer sets them.
    static DWORD LoadFlags(const MIDIHDR* header);
    static void SetFlags(MIDIHDR* header, DWORD set, DWORD clear);

protected:
    CDeviceBase(CDeviceFile file, DWORD_PTR callback, DWORD_PTR instance);

    // Starts the thread of a device just made with new (std::nothrow) and
    // returns once it has made the open callback. False when the device could
    // not be made or started; the device is deleted then.
    static bool Launch(CDeviceBase* device);

    // Queues a prepared header; used by midiInAddBuffer and midiOutLongMsg.
    MMRESULT Enqueue(MIDIHDR* header, UINT size);

    void Notify(UINT message, DWORD_PTR param1 = 0, DWORD_PTR param2 = 0);
    // Takes the first queued header out of the queue, marks it done and
    // reports it with the message.
    void HandBackFirst(UINT message, DWORD_PTR param2);
    void Wake();
    // Waits until another thread wakes this one or the device file has one
    // of the events (none: the file is not watched); returns the file's
    // events. A failed poll is retried after a signal only; any other
    // failure returns at once and gives the file up, as a vanished device
    // is: from then on the thread waits on the condition variable alone.
    short WaitFor(short deviceEvents);
    bool DeviceFailed() const { return m_pollFailed; }

    // On the layer's thread: serves a waiting reset; true when the device is
    // to close.
    bool ServeRequests();
    // True while a reset or the close waits for the thread.
    bool RequestPending();

    // Called on the layer's thread.
    virtual void Run() = 0;
    virtual void HandBackAll() = 0;
    virtual UINT OpenMessage() const = 0;
    virtual UINT CloseMessage() const = 0;
    // Calls the callback function, which has the signature of its direction.
    virtual void Call(DWORD_PTR callback, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                      DWORD_PTR param2) = 0;

    CDeviceFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MIDIHDR*> m_queue;

private:
    void ThreadMain();

    CWakeEvent m_wake;
    bool m_pollFailed = false; // layer's thread only
    bool m_woken = false;      // the wake-up while poll is given up
    DWORD_PTR m_callback;
    DWORD_PTR m_instance;
    std::thread m_thread;
    std::uint64_t m_resetsAsked = 0;
    std::uint64_t m_resetsDone = 0;
    bool m_closeAsked = false;
    bool m_opened = false;
    // The headers whose callbacks run: more than one when a callback resets
    // its device and the reset hands back the others inside it.
    std::vector<const MIDIHDR*> m_reporting;
};
} // namespace Tamlo::MIDI::Platform
