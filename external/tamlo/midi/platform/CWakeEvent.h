#pragma once

#include "tamlo/fs/CFileDescriptor.h"

namespace Tamlo::MIDI::Platform
{
// A descriptor that a device's thread polls beside its device file, so that
// another thread can wake it from poll.
class CWakeEvent
{
public:
    CWakeEvent();

    bool IsOpen() const { return m_fd.IsOpen(); }
    int Get() const { return m_fd.Get(); }
    void Signal();
    // Takes back every signal given so far.
    void Drain();

private:
    FS::CFileDescriptor m_fd;
};
} // namespace Tamlo::MIDI::Platform
