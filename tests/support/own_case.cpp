/*
 * Runs one test case in a fresh copy of this executable, with its stdout and stderr both sent into
 * a pipe. The parent drains the pipe until end of file or the time limit, then reaps the child and
 * records how it ended. When the pipe or the spawn fails, the run keeps its defaults.
 */
#include "own_case.h"

#include "tamlo/fs/CFileDescriptor.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport
{
OwnCaseRun RunOwnCase(const std::string& name, int limitSeconds)
{
    OwnCaseRun run;
    int ends[2];
    // O_CLOEXEC keeps both ends out of the child, except as the stdout and stderr made by dup2,
    // which do not inherit that flag.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return run;
    Tamlo::FS::CFileDescriptor reader(ends[0]);
    Tamlo::FS::CFileDescriptor writer(ends[1]);
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + name,
                                          "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writer.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writer.Get(), STDERR_FILENO);
    // A group of its own, so that what it starts (a death test's child) is
    // killed with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which is what kill(-child) targets.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    (void)writer.Close();
    if (failed != 0)
        return run;

    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    run.ended = true;
    for (char buffer[4096];;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        pollfd ready = {reader.Get(), POLLIN, 0};
        // A deadline that has already passed counts as a timeout without polling.
        const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
        {
            run.ended = false;
            kill(-child, SIGKILL);
            break;
        }
        const ssize_t got = read(reader.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file; any other read error also stops the loop, with ended left
        // true.
        if (got <= 0)
            break;
        run.output.append(buffer, std::size_t(got));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child killed at the limit ends by signal, so its status is -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace TestSupport
