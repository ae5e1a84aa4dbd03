/*
 * Turns the simulator's command-line arguments into a SimOptions value. ParseSimOptions walks the
 * arguments once, left to right. A flag sets a field. An option with a value consumes the next
 * argument and hands it to a small parser (ParseInt, ParseFill, ParseFault or ParseProtocols),
 * each built on Split. The first argument that is unknown, lacks a value or fails its parser stops
 * the walk and leaves a message in error, with options only partly filled. kSimUsage describes the
 * same syntax for people.
 */
#include "pellor-sim/SimOptions.h"

#include <sstream>

namespace Sim
{
// main prints this to standard output for --help, and to standard error after an argument error.
const char* const kSimUsage =
    "usage: pellor-sim [options]\n"
    "Serves a simulated Pellor on a pseudo-terminal. The first line printed is the\n"
    "device entry to put into PELLOR_MIDI_DEVICES (NAME=PATH). Stops on SIGINT or\n"
    "SIGTERM.\n"
    "  --name NAME             device name (default \"Pellor Sim\")\n"
    "  --device-id N           SysEx device id, 0 to 127 (default 26)\n"
    "  --memory FILE           load the banks from FILE when it exists; save them\n"
    "                          there after each received program and at the end\n"
    "  --fill kit|drum:BANK[:SIZE]\n"
    "                          fill a bank (0 to 7) with generated programs of SIZE\n"
    "                          bytes (default 128); may be repeated\n"
    "  --fault KIND[,on=REQUEST][,bank=N][,program=N][,count=N|forever]\n"
    "                [,status=N][,delay=MS]\n"
    "                          play a fault; KIND is silent, late, refuse,\n"
    "                          wrong-type, twice or kept-back (the answer waits\n"
    "                          for the next get or send and goes out before its\n"
    "                          own); REQUEST is any, version-spec,\n"
    "                          protocol-list, get-kit, get-drum, send-kit or\n"
    "                          send-drum; may be repeated, tried in order\n"
    "  --version N             instrument version in the handshake (default 130)\n"
    "  --protocols P:V[,P:V]   protocol list of the handshake (default 7:0,8:5)\n"
    "  --instant               answer at once instead of at MIDI wire speed\n"
    "  --verbose               log every message on standard error\n"
    "  --help                  show this text\n";

namespace
{
bool ParseInt(const std::string& text, long low, long high, long& value)
{
    // Only plain decimal digits pass, so signs, spaces and hexadecimal are refused. Nine digits at
    // most keeps std::stol within the range of any long, and a non-empty run of digits is always
    // numeric, so the call cannot throw. Leading zeros are fine: "0127" gives 127.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stol(text);
    return value >= low && value <= high;
}

// getline yields nothing for an empty text and drops a trailing empty field, so that field is
// added back. "kit:3:" gives kit, 3 and an empty part, which then fails to parse. "a,,b" keeps its
// inner empty part. "" gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Accepts TYPE:BANK or TYPE:BANK:SIZE, with SIZE 128 when absent and 0 allowed. For example,
// "drum:7:256" fills drum bank 7 with 256-byte programs. "kit:8" fails because banks run from 0 to
// kBankCount - 1. On failure, fill is left untouched.
bool ParseFill(const std::string& text, BankFill& fill)
{
    const std::vector<std::string> parts = Split(text, ':');
    long bank = 0;
    long size = 128;
    if (parts.size() < 2 || parts.size() > 3 || (parts[0] != "kit" && parts[0] != "drum") ||
        !ParseInt(parts[1], 0, kBankCount - 1, bank) ||
        (parts.size() == 3 && !ParseInt(parts[2], 0, 65536, size)))
        return false;
    fill.type = parts[0] == "kit" ? BankType::Kit : BankType::Drum;
    fill.bank = int(bank);
    fill.programSize = std::size_t(size);
    return true;
}

// The first comma-separated part names the kind, and each later part must be key=value; a later
// key overrides an earlier one of the same name. An unknown kind, a part without '=', an unknown
// key or an out-of-range value makes the whole rule fail. For example,
// "late,on=get-kit,delay=500,count=forever" answers every kit request 500 ms late.
bool ParseFault(const std::string& text, FaultRule& rule)
{
    static const std::map<std::string, Fault> kinds = {
        {"silent", Fault::Silent},        {"late", Fault::Late},   {"refuse", Fault::Refuse},
        {"wrong-type", Fault::WrongType}, {"twice", Fault::Twice}, {"kept-back", Fault::KeptBack}};
    static const std::map<std::string, Request> requests = {
        {"any", Request::Any},
        {"version-spec", Request::VersionSpec},
        {"protocol-list", Request::ProtocolList},
        {"get-kit", Request::GetKit},
        {"get-drum", Request::GetDrum},
        {"send-kit", Request::SendKit},
        {"send-drum", Request::SendDrum}};
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.empty() || !kinds.count(parts[0]))
        return false;
    // Starts from the defaults, so a key not given keeps them: any request, any bank and slot,
    // count 1.
    rule = FaultRule{};
    rule.fault = kinds.at(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = parts[i].substr(0, equals);
        const std::string value = parts[i].substr(equals + 1);
        long number = 0;
        if (key == "on" && requests.count(value))
            rule.on = requests.at(value);
        else if (key == "bank" && ParseInt(value, 0, kBankCount - 1, number))
            rule.bank = int(number);
        else if (key == "program" && ParseInt(value, 0, kProgramsPerBank - 1, number))
            rule.program = int(number);
        else if (key == "count" && value == "forever")
            rule.count = FaultRule::kForever;
        else if (key == "count" && ParseInt(value, 1, 1000000, number))
            rule.count = int(number);
        else if (key == "status" && ParseInt(value, 0, 127, number))
            rule.status = std::uint8_t(number);
        else if (key == "delay" && ParseInt(value, 0, 600000, number))
            rule.delayMilliseconds = int(number);
        else
            return false;
    }
    return true;
}

// Replaces the map with PROTOCOL:VERSION pairs, each number 0 to 127, and a repeated protocol
// keeps its last version. "7:0,8:5" gives 7 at version 0 and 8 at version 5. Empty text yields no
// pairs and so fails, as does any pair that is not exactly two numbers.
bool ParseProtocols(const std::string& text, std::map<std::uint8_t, std::uint8_t>& protocols)
{
    protocols.clear();
    for (const std::string& pair : Split(text, ','))
    {
        const std::vector<std::string> parts = Split(pair, ':');
        long id = 0;
        long version = 0;
        if (parts.size() != 2 || !ParseInt(parts[0], 0, 127, id) ||
            !ParseInt(parts[1], 0, 127, version))
            return false;
        protocols[std::uint8_t(id)] = std::uint8_t(version);
    }
    return !protocols.empty();
}
} // namespace

// --help, --verbose and --instant take no value. Every other option needs a following argument,
// and that check comes before the name is matched, so any other option given last is reported as
// needing a value. Repeated --fill and --fault options append in order, while a repeated
// --protocols or single-valued option replaces the earlier value.
bool ParseSimOptions(const std::vector<std::string>& arguments, SimOptions& options,
                     std::string& error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // The next argument is read ahead before the option is known; it is consumed only when
        // takesValue stays true.
        const std::string value = hasValue ? arguments[i + 1] : std::string();
        long number = 0;
        bool ok = true;
        bool takesValue = true;
        if (option == "--help")
            options.help = true, takesValue = false;
        else if (option == "--verbose")
            options.verbose = true, takesValue = false;
        else if (option == "--instant")
            options.pacing = Pacing::Instant, takesValue = false;
        else if (!hasValue)
            ok = false;
        else if (option == "--name")
        {
            // The name goes into PELLOR_MIDI_DEVICES, whose separators it must not hold.
            ok = !value.empty() && value.find_first_of("=;") == std::string::npos;
            options.deviceName = value;
        }
        else if (option == "--device-id")
        {
            ok = ParseInt(value, 0, 127, number);
            options.deviceId = std::uint8_t(number);
        }
        else if (option == "--memory")
        {
            ok = !value.empty();
            // An empty path is refused because main reads an empty memoryPath as no memory file at
            // all.
            options.memoryPath = value;
        }
        else if (option == "--fill")
            ok = ParseFill(value, options.fills.emplace_back());
        else if (option == "--fault")
            ok = ParseFault(value, options.faults.emplace_back());
        else if (option == "--version")
        {
            ok = ParseInt(value, 0, 0xFFFF, number);
            options.version = std::uint16_t(number);
        }
        else if (option == "--protocols")
            ok = ParseProtocols(value, options.protocols.emplace());
        else
        {
            error = "unknown option " + option;
            return false;
        }
        if (!ok)
        {
            // A bad value reads "bad value for --device-id: 300"; a missing one reads "--device-id
            // needs a value".
            error = hasValue && takesValue ? "bad value for " + option + ": " + value
                                           : option + " needs a value";
            return false;
        }
        if (takesValue)
            ++i;
    }
    return true;
}
} // namespace Sim
