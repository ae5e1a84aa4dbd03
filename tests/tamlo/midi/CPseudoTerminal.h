#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The instrument's end of a virtual MIDI device: the master side of a
// pseudo-terminal. The MIDI layer opens the slave side by its path, listed in
// PELLOR_MIDI_DEVICES, which the object sets for its lifetime.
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
    std::string m_savedDevices;
    bool m_hadDevices = false;
};
