// A case run as the unprivileged user carries every way it can go wrong into
// its test: a failed check, and a child that ends before its case ran to its
// end. Built into a console program, where the child forks while the process
// runs one thread, and into one with the toolkit, where it is a death test.
#include "unprivileged.h"
#include "own_case.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

// Cases that fail on purpose; only the checks below run them.
TEST(Deliberately, DISABLED_FailsAsTheUser)
{
    TestSupport::RunUnprivileged([](const wxString&)
                                 { ADD_FAILURE() << "a failure made on purpose"; });
}

TEST(Deliberately, DISABLED_EndsBeforeItsCaseRanToItsEnd)
{
    TestSupport::RunUnprivileged([](const wxString&) { _exit(0); });
}

// Each case fails its test and is told: a failed check by its message, an
// early end as such.
TEST(RunUnprivileged, AFailedCheckOrAnEarlyEndFailsTheTestAndIsTold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: the case runs in the test's own process";
    const struct
    {
        const char* name;
        const char* told;
    } cases[] = {
        {"Deliberately.DISABLED_FailsAsTheUser", "a failure made on purpose"},
        {"Deliberately.DISABLED_EndsBeforeItsCaseRanToItsEnd", "before it ran to its end"},
    };
    for (const auto& c : cases)
    {
        const TestSupport::OwnCaseRun run = TestSupport::RunOwnCase(c.name);
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(1, run.status) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.told)) << c.told << "\n" << run.output;
    }
}

// A case runs where the test's other threads run too: a forked child would
// have none of them, and would keep for good any lock one of them held.
TEST(RunUnprivileged, TheCaseRunsBesideTheTestsOtherThreads)
{
    std::atomic<int> asked{0};
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::thread other(
        [&]
        {
            while (!stop)
            {
                answered = asked.load();
                std::this_thread::sleep_for(1ms);
            }
        });
    TestSupport::RunUnprivileged(
        [&](const wxString&)
        {
            asked = 1;
            const auto due = std::chrono::steady_clock::now() + 5s;
            while (answered != 1 && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(1ms);
            EXPECT_EQ(1, answered) << "the test's other thread does not run beside the case";
        });
    stop = true;
    other.join();
}
} // namespace
