#pragma once

#include <sys/resource.h>

// Lowers the process's limit of open files below the two descriptors that a
// device's thread polls, so that each poll fails (EINVAL) while this lives.
// Descriptors already open stay usable. The sanitizers' runtime checks
// memory through pipes of its own, which the lowered limit refuses too, so
// under the sanitizers it reports errors that are not there: tests that
// use this skip themselves there (kSanitized).
class FailingPoll
{
public:
#ifdef PELLOR_SANITIZE
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif

    FailingPoll()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = 1;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FailingPoll()
    {
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    FailingPoll(const FailingPoll&) = delete;
    FailingPoll& operator=(const FailingPoll&) = delete;

private:
    rlimit m_saved = {};
};

// The processor time the process has used, in microseconds: a thread that
// spins shows in it.
inline long CpuMicroseconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec;
}
