/*
 * Starts a program as a child process whose standard output goes into a pipe, reads the first line
 * it prints as the device entry, and ends it with SIGTERM. The constructor sets m_pid and
 * m_output. DeviceEntry reads only while m_pid is positive. Stop resets m_pid, so a later Stop or
 * the destructor does nothing more.
 */
#include "simulator_process.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{
SimulatorProcess::SimulatorProcess(const std::string& program, std::vector<std::string> arguments)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv[0] is the program path, then the given arguments; the vector is a by-value copy, so the
    // caller's is untouched.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, poll and read see end of output once the child exits.
    close(out[1]);
    m_output = out[0];
}

SimulatorProcess::~SimulatorProcess()
{
    Stop();
    if (m_output >= 0)
        close(m_output);
}

std::string SimulatorProcess::DeviceEntry()
{
    std::string line;
    char c = 0;
    while (m_pid > 0 && line.find('\n') == std::string::npos)
    {
        pollfd fd = {m_output, POLLIN, 0};
        // One byte at a time, so nothing after the first line is taken; five seconds of silence,
        // an error or end of output discard any partial line.
        if (poll(&fd, 1, 5000) <= 0 || read(m_output, &c, 1) != 1)
            return {};
        line += c;
    }
    if (line.empty())
        return {}; // the program did not start
    // Drops the trailing newline.
    line.pop_back();
    return line;
}

int SimulatorProcess::Stop()
{
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A child killed by the signal gives -1; only one that catches SIGTERM and exits gives a
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace TestSupport
