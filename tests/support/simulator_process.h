#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
// The simulator program as a child process; its first output line is the
// device entry for PELLOR_MIDI_DEVICES. Ended with SIGTERM when it goes.
class SimulatorProcess
{
public:
    SimulatorProcess(const std::string& program, std::vector<std::string> arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The device entry ("NAME=PATH"), or empty when none came within five
    // seconds.
    std::string DeviceEntry();

    // Ends it as a tester would (SIGTERM); its exit status.
    int Stop();

private:
    pid_t m_pid = -1;
    int m_output = -1;
};
} // namespace TestSupport
