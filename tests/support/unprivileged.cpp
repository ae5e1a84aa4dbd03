#include "unprivileged.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CPrivateTempFolder.h"

#include "system_temp_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
namespace fs = std::filesystem;
using Body = std::function<void(const wxString& folder)>;

// How the child tells its failures: as records the forking parent turns
// into failures of its own, or as text on standard error, which a death
// test shows when the child's status is not 0.
enum class Report
{
    Records,
    Text
};

// Written by the child after its case, passed or failed: a child that ends
// without it ended before its case ran to its end (an exit or a crash in the
// case or before it), whatever its status says.
constexpr char kRanToItsEnd[] = "the case as the user ran to its end";

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The folder that holds a child's folders. It is named after the test
// process, so that the child (which, as a death test, shares nothing else
// with it) finds it, and the test process removes it when the child ends.
fs::path UserBase(pid_t testProcess)
{
    wxString temp;
    if (!wxGetEnv("TMPDIR", &temp))
        temp = "/tmp";
    return fs::path(temp.utf8_string()) / ("pellor-user-" + std::to_string(testProcess));
}

// Makes a folder with exactly that mode, the umask aside; owned by the user
// when given one.
void MakeFolder(const fs::path& path, mode_t mode, uid_t owner = 0)
{
    if (mkdir(path.c_str(), mode) != 0 || chmod(path.c_str(), mode) != 0 ||
        (owner != 0 && chown(path.c_str(), owner, owner) != 0))
        throw std::runtime_error(SystemError(path.c_str()));
}

void BecomeUnprivilegedUser()
{
    const uid_t user = kUnprivilegedUser;
    if (setgroups(0, nullptr) != 0)
        throw std::runtime_error(SystemError("setgroups"));
    if (setresgid(user, user, user) != 0)
        throw std::runtime_error(SystemError("setresgid"));
    if (setresuid(user, user, user) != 0)
        throw std::runtime_error(SystemError("setresuid"));
}

void WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno != EINTR)
            return;
        done += written > 0 ? std::size_t(written) : 0;
    }
}

// A death test's child ran the test again up to the case, fixtures and all,
// and ends with _exit: the temporary folders they made are never removed
// there, and the user could not remove root's. The test process does, from
// this list.
fs::path FoldersToRemove(const fs::path& base)
{
    return base / "folders-to-remove";
}

void NoteFoldersToRemove(const fs::path& base)
{
    std::ofstream list(FoldersToRemove(base));
    for (const fs::path& folder : LiveTempFolders())
        list << folder.string() << '\n';
}

void RemoveNotedFolders(const fs::path& base)
{
    std::ifstream list(FoldersToRemove(base));
    std::error_code ignored;
    for (std::string folder; std::getline(list, folder);)
    {
        // Only what a TempFolder makes.
        if (fs::path(folder).filename().string().rfind("pellor-test-", 0) == 0)
            fs::remove_all(folder, ignored);
    }
}

// Runs in the child as root: makes the folders, becomes the user, runs the
// case and ends the process, with status 0 when the case passed. What it
// writes to reportTo ends with kRanToItsEnd.
[[noreturn]] void RunAsUser(const Body& body, int reportTo, Report report)
{
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // The test process tells the failures; a forked child would print them too.
    (void)listeners.Release(listeners.default_result_printer());
    const testing::TestResult& result =
        *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int before = result.total_part_count();
    try
    {
        const fs::path base = UserBase(getppid());
        fs::remove_all(base);
        // Root's, but the user may pass through it to its own folders.
        MakeFolder(base, 0711);
        MakeFolder(base / "work", 0700, kUnprivilegedUser);
        MakeFolder(base / "temp", 0700, kUnprivilegedUser);
        (void)Tamlo::FS::CPrivateTempFolder::OverrideSystemFolder(ToWx(base / "temp"));
        if (report == Report::Text)
            NoteFoldersToRemove(base);
        BecomeUnprivilegedUser();
        if (access((base / "work").c_str(), R_OK | W_OK | X_OK) != 0)
            throw std::runtime_error(SystemError((base / "work").c_str()) +
                                     " (TMPDIR must be a folder every user can pass)");
        body(ToWx(base / "work"));
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << "stopped by an exception: " << error.what();
    }
    catch (...)
    {
        ADD_FAILURE() << "stopped by an unknown exception";
    }
    bool failed = false;
    std::string told;
    for (int i = before; i < result.total_part_count(); ++i)
    {
        const testing::TestPartResult& outcome = result.GetTestPartResult(i);
        if (!outcome.failed())
            continue;
        failed = true;
        const std::string file = outcome.file_name() ? outcome.file_name() : "";
        const std::string line = std::to_string(outcome.line_number());
        if (report == Report::Records)
            told += file + '\0' + line + '\0' + outcome.message() + '\0';
        else
            told += file + ":" + line + ": Failure\n" + outcome.message() + "\n";
    }
    WriteAll(reportTo, told + kRanToItsEnd + "\n");
    _exit(failed ? 1 : 0);
}

// The child's failure records as failures of the test, at the checks that
// failed.
void TellFailures(const std::string& records)
{
    std::size_t at = 0;
    const auto next = [&]
    {
        const std::size_t end = records.find('\0', at);
        std::string field = records.substr(at, end - at);
        at = end == std::string::npos ? records.size() : end + 1;
        return field;
    };
    while (at < records.size())
    {
        const std::string file = next();
        const int line = std::atoi(next().c_str());
        const std::string message = next();
        ADD_FAILURE_AT(file.empty() ? nullptr : file.c_str(), line)
            << "as user " << kUnprivilegedUser << ":\n"
            << message;
    }
}

void RunInForkedChild(const Body& body)
{
    int ends[2];
    ASSERT_EQ(0, pipe2(ends, O_CLOEXEC)) << std::strerror(errno);
    Tamlo::FS::CFileDescriptor reader(ends[0]);
    Tamlo::FS::CFileDescriptor writer(ends[1]);
    // Nothing buffered here may come out twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child) << std::strerror(errno);
    if (child == 0)
        RunAsUser(body, writer.Get(), Report::Records);
    (void)writer.Close();
    std::string records;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(reader.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        records.append(buffer, std::size_t(got));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    const std::string end = std::string(kRanToItsEnd) + "\n";
    const bool ranToItsEnd = records.size() >= end.size() &&
                             records.compare(records.size() - end.size(), end.size(), end) == 0;
    if (ranToItsEnd)
        records.resize(records.size() - end.size());
    TellFailures(records);
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the case as user " << kUnprivilegedUser << " ended by signal "
                      << WTERMSIG(status);
    else if (!ranToItsEnd)
        ADD_FAILURE() << "the case as user " << kUnprivilegedUser << " ended with status "
                      << WEXITSTATUS(status) << " before it ran to its end";
    else if (WEXITSTATUS(status) != 0 && records.empty())
        ADD_FAILURE() << "the case as user " << kUnprivilegedUser << " ended with status "
                      << WEXITSTATUS(status);
}

// A process that runs more than one thread must not fork: the child would
// have only the thread that forked, and a lock another one held (in the
// allocator, in stdio, in the toolkit) would stay held in it for good. The
// child is a new process that runs the test again up to here.
void RunInDeathTestChild(const Body& body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAsUser(body, STDERR_FILENO, Report::Text), testing::ExitedWithCode(0),
                kRanToItsEnd)
        << "the case as user " << kUnprivilegedUser
        << " failed where its output says, or ended before it ran to its end";
    RemoveNotedFolders(UserBase(getpid()));
    GTEST_FLAG_SET(death_test_style, style);
}

// The threads of this process; more than one when it cannot be told.
std::size_t ThreadCount()
{
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ++count;
    return error ? 2 : count;
}
} // namespace

void RunUnprivileged(const Body& body)
{
    if (geteuid() != 0)
    {
        const TempFolder folder;
        const SystemTempFolder temp;
        body(folder.Path());
        return;
    }
    // The toolkit's threads may start at any time once it runs.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    if ((app != nullptr && app->IsGUI()) || ThreadCount() > 1)
        RunInDeathTestChild(body);
    else
        RunInForkedChild(body);
    std::error_code ignored;
    fs::remove_all(UserBase(getpid()), ignored);
}
} // namespace TestSupport
