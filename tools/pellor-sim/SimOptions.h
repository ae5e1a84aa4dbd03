#pragma once

#include "CInstrument.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sim
{
// A bank to fill with generated programs at start.
struct BankFill
{
    BankType type = BankType::Kit;
    int bank = 0;
    std::size_t programSize = 128;
};

// What the command line asks of the simulator.
struct SimOptions
{
    std::string deviceName = "Pellor Sim";
    std::uint8_t deviceId = CInstrument::kDeviceId;
    std::string memoryPath;
    std::vector<BankFill> fills;
    std::vector<FaultRule> faults;
    std::optional<std::uint16_t> version;
    std::optional<std::map<std::uint8_t, std::uint8_t>> protocols;
    Pacing pacing = Pacing::WireRate;
    bool verbose = false;
    bool help = false;
};

// False with a message for an argument it does not understand.
bool ParseSimOptions(const std::vector<std::string>& arguments, SimOptions& options,
                     std::string& error);

extern const char* const kSimUsage;
} // namespace Sim
