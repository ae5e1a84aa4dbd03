#include "tamlo/midi/platform/CFileDescriptor.h"

#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        Reset();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void CFileDescriptor::Reset()
{
    // Linux frees the descriptor even when close reports an error, so it is
    // never closed a second time.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}
} // namespace Tamlo::MIDI::Platform
