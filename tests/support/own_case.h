#pragma once

#include <string>

namespace TestSupport
{
// How a case of this test program ended when run as a process of its own.
struct OwnCaseRun
{
    bool ended = false; // false: killed when it took too long
    int status = -1;    // its exit status; -1 when a signal ended it
    std::string output; // standard output and standard error, as they came
};

// Runs one case of this test program (a disabled one too) as a process of
// its own, for checks of what a failing case does to its test: a failure
// told inside the test that checks it would fail that test too. A case that
// runs longer than the limit is killed with every process it started.
OwnCaseRun RunOwnCase(const std::string& name, int limitSeconds = 60);
} // namespace TestSupport
