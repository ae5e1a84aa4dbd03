#pragma once

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/midi/platform/WinMM.h"

#include <string>
#include <sys/types.h>

namespace Tamlo::MIDI::Platform
{
// The file of an open device. Only a pseudo-terminal, a FIFO or an ALSA raw
// MIDI port is opened: any other file (a user's terminal, /dev/zero) is
// refused before it is touched. A pseudo-terminal is in raw mode while the
// layer has it open and gets its own settings back when the layer's last
// file on it closes.
class CDeviceFile
{
public:
    CDeviceFile() = default;
    ~CDeviceFile() { Close(); }
    CDeviceFile(CDeviceFile&& other) noexcept;
    CDeviceFile& operator=(CDeviceFile&& other) noexcept;
    CDeviceFile(const CDeviceFile&) = delete;
    CDeviceFile& operator=(const CDeviceFile&) = delete;

    // Opens the path without blocking, with open's access mode; input drops
    // what a pseudo-terminal held before. MMSYSERR_NOERROR when the file is
    // open, otherwise why not (MIDIERR_NODEVICE for a refused file).
    [[nodiscard]] MMRESULT Open(const std::string& path, int access, bool forInput);

    int Get() const { return m_fd.Get(); }
    bool IsOpen() const { return m_fd.IsOpen(); }

private:
    void Close();

    FS::CFileDescriptor m_fd;
    bool m_terminal = false;
    dev_t m_terminalId = 0;
};
} // namespace Tamlo::MIDI::Platform
