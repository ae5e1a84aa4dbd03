// pellor-sim: a simulated instrument on a virtual MIDI device, for testing
// the program without hardware. See --help and the README.

#include "pellor-sim/CMemoryFile.h"
#include "pellor-sim/CSimServer.h"
#include "pellor-sim/SimOptions.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The SIGINT and SIGTERM handler sets this and CSimServer::Run polls it; it is atomic so the
// handler's write reaches the serving loop.
std::atomic<bool> g_stop{false};

void Stop(int)
{
    g_stop = true;
}

bool Exists(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    Sim::SimOptions options;
    std::string error;
    if (!Sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        std::cerr << "pellor-sim: " << error << "\n" << Sim::kSimUsage;
        // Status 2 means bad arguments or an unreadable memory file; status 1 is kept for a failed
        // pseudo-terminal.
        return 2;
    }
    if (options.help)
    {
        std::cout << Sim::kSimUsage;
        return 0;
    }

    Sim::CInstrument instrument(options.deviceId);
    if (options.version)
        instrument.SetVersion(*options.version);
    if (options.protocols)
        instrument.SetProtocols(*options.protocols);
    instrument.SetPacing(options.pacing);
    for (const Sim::FaultRule& rule : options.faults)
        instrument.AddFault(rule);
    // A memory file that does not exist yet is not an error: the banks start empty and the first
    // save creates it. An existing file that fails to load stops the program.
    if (!options.memoryPath.empty() && Exists(options.memoryPath) &&
        !Sim::CMemoryFile::Load(options.memoryPath, instrument, error))
    {
        std::cerr << "pellor-sim: " << error << "\n";
        return 2;
    }
    // Fills come after loading, so a filled bank replaces whatever the memory file held for it.
    for (const Sim::BankFill& fill : options.fills)
        instrument.FillBank(fill.type, fill.bank, fill.programSize);

    Sim::CSimServer server(instrument);
    if (server.GetPath().empty())
    {
        std::cerr << "pellor-sim: no pseudo-terminal\n";
        return 1;
    }
    // Runs after each stored program and once more when serving ends; without --memory it does
    // nothing.
    const auto save = [&]
    {
        std::string saveError;
        if (!options.memoryPath.empty() &&
            !Sim::CMemoryFile::Save(options.memoryPath, instrument, saveError))
            std::cerr << "pellor-sim: " << saveError << "\n";
    };
    server.OnStored(save);
    if (options.verbose)
        server.SetLog(&std::cerr);

    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    // With SIGPIPE ignored, a write to a closed pipe fails as a call instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // std::endl flushes, so a script reading standard output through a pipe gets the entry before
    // Run starts serving.
    std::cout << options.deviceName << "=" << server.GetPath() << std::endl;
    // A script that reads the entry through a pipe tells its user what to do
    // itself; the hint is for a person who started the simulator by hand.
    if (isatty(STDOUT_FILENO))
        std::cerr << "pellor-sim: serving \"" << options.deviceName << "\" on " << server.GetPath()
                  << "; start the program with PELLOR_MIDI_DEVICES='" << options.deviceName << "="
                  << server.GetPath() << "'\n";

    // The banks are saved even when the pseudo-terminal failed; the exit status then is 1.
    const bool served = server.Run(g_stop);
    save();
    return served ? 0 : 1;
}
