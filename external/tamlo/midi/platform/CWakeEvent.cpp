#include "tamlo/midi/platform/CWakeEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
CWakeEvent::CWakeEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void CWakeEvent::Signal()
{
    const std::uint64_t one = 1;
    // A full counter already wakes the thread, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(m_fd.Get(), &one, sizeof one);
}

void CWakeEvent::Drain()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(m_fd.Get(), &count, sizeof count);
}
} // namespace Tamlo::MIDI::Platform
