#pragma once

#include "virtual_devices.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The instrument's end of a virtual MIDI device: the master side of a
// pseudo-terminal. The MIDI layer opens the slave side by its path, listed as
// the only virtual device for the object's lifetime.
class CPseudoTerminal
{
public:
    explicit CPseudoTerminal(const std::string& deviceName = "Pellor Sim");
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }

    void Write(const std::vector<unsigned char>& bytes);
    // Reads until count bytes came or the time is up; returns what came.
    std::vector<unsigned char> Read(std::size_t count, int timeoutMilliseconds = 5000);
    // Closes the master side: the device disappears for the layer.
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
    std::optional<TestSupport::VirtualDevices> m_devices;
};
