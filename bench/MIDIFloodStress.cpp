// Floods the MIDI input with clock bytes (0xF8) through a pseudo-terminal for
// some seconds, as a device sending MIDI clock does, while this thread
// dispatches the posted events as a GUI thread would, with no handler for
// short messages. Prints the resident memory before, each second, and after:
// it must stay flat. Run by hand: build/bench/midi_flood_stress [SECONDS]

#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/platform/CDeviceList.h"
#include "tamlo/fs/CFileDescriptor.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Tamlo::MIDI::Platform::CDeviceList;
using Tamlo::FS::CFileDescriptor;

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Writes clock bytes to the terminal's far end until stop is set; returns
// how many went out.
long long Flood(int master, const std::atomic<bool>& stop)
{
    const std::vector<char> clock(4096, char(0xF8));
    long long sent = 0;
    while (!stop)
    {
        pollfd fd = {master, POLLOUT, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t put = write(master, clock.data(), clock.size());
        if (put > 0)
            sent += put;
    }
    return sent;
}
} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    // Each line as it comes: a starved event loop shows as lines that lag.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;

    const CFileDescriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master.IsOpen() || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0)
    {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    termios raw = {};
    tcgetattr(master.Get(), &raw);
    cfmakeraw(&raw);
    tcsetattr(master.Get(), TCSANOW, &raw);
    CDeviceList::OverrideVirtualDevices(std::string("Flood=") + ptsname(master.Get()));

    wxEvtHandler target;
    Tamlo::MIDI::CMIDISettings settings;
    settings.inputName = "Flood";
    Tamlo::MIDI::CStream stream(settings, &target, -1);
    if (!stream.IsOpen())
    {
        std::fprintf(stderr, "the stream did not open the pseudo-terminal\n");
        return 1;
    }

    const long before = ResidentKilobytes();
    std::printf("resident before: %ld kB\n", before);
    std::atomic<bool> stop{false};
    long long sent = 0;
    std::thread writer([&] { sent = Flood(master.Get(), stop); });

    long peak = before;
    const auto start = Clock::now();
    auto nextReport = start + std::chrono::seconds(1);
    while (Clock::now() - start < std::chrono::seconds(seconds))
    {
        // A GUI thread between two redraws.
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(10);
        const long now = ResidentKilobytes();
        peak = std::max(peak, now);
        if (Clock::now() >= nextReport)
        {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
            std::printf("  after %2lld s: %ld kB\n", static_cast<long long>(elapsed.count()), now);
            nextReport += std::chrono::seconds(1);
        }
    }
    stop = true;
    writer.join();
    std::printf("resident after: %ld kB (peak %ld kB), %lld clock bytes sent in %d s\n",
                ResidentKilobytes(), peak, sent, seconds);
    return 0;
}
