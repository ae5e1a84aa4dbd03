/*
 * Reads and writes the simulator's memory text file. Load first parses every line into a list. It
 * copies programs into the instrument's slots only after the whole file has parsed, so a bad line
 * leaves the instrument as it was. Save walks the kit slots, then the drum slots, in bank and slot
 * order and writes the stored ones to a side file. It then renames that file over the path.
 */
#include "pellor-sim/CMemoryFile.h"

#include "CInstrument.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace Sim
{
namespace
{
const char* TypeName(BankType type)
{
    return type == BankType::Kit ? "kit" : "drum";
}

// "-" stands for a program without bytes.
bool ParseHex(const std::string& text, Bytes& bytes)
{
    bytes.clear();
    if (text == "-")
        return true;
    if (text.empty() || text.size() % 2 != 0)
        return false;
    auto digit = [](char c)
    {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Only one to three plain decimal digits pass, so signs, spaces and values above 999 fail before
// stoi runs. The value is stored before the range check, even when it then fails.
bool ParseNumber(const std::string& text, int low, int high, int& value)
{
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}
} // namespace

bool CMemoryFile::Load(const std::string& path, CInstrument& instrument, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    struct Entry
    {
        BankType type;
        int bank;
        int slot;
        Program program;
    };
    std::vector<Entry> entries;
    std::string line;
    // number counts every line, including skipped ones, so the error points at the file's own
    // line.
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type, bank, slot, extra, hex, rest;
        // Fields that are missing stay empty and fail their checks; a sixth field lands in rest
        // and fails the line.
        fields >> type >> bank >> slot >> extra >> hex >> rest;
        Entry entry{BankType::Kit, 0, 0, {}};
        int extraValue = 0;
        const bool ok = (type == "kit" || type == "drum") &&
                        ParseNumber(bank, 0, kBankCount - 1, entry.bank) &&
                        ParseNumber(slot, 0, kProgramsPerBank - 1, entry.slot) &&
                        ParseNumber(extra, 0, 255, extraValue) &&
                        ParseHex(hex, entry.program.data) && rest.empty();
        if (!ok)
        {
            error = path + ":" + std::to_string(number) +
                    ": expected \"kit|drum BANK SLOT EXTRA HEXDATA\"";
            return false;
        }
        entry.type = type == "kit" ? BankType::Kit : BankType::Drum;
        entry.program.extra = static_cast<std::uint8_t>(extraValue);
        entries.push_back(std::move(entry));
    }
    // Only the slots named in the file are assigned; every other slot keeps what it held.
    for (Entry& entry : entries)
        instrument.Slot(entry.type, entry.bank, entry.slot) = std::move(entry.program);
    return true;
}

bool CMemoryFile::Save(const std::string& path, const CInstrument& instrument, std::string& error)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# pellor-sim memory: kit|drum BANK SLOT EXTRA HEXDATA\n";
        static const char digits[] = "0123456789abcdef";
        for (BankType type : {BankType::Kit, BankType::Drum})
            for (int bank = 0; bank < kBankCount; ++bank)
                for (int slot = 0; slot < kProgramsPerBank; ++slot)
                {
                    const std::optional<Program>& program = instrument.Slot(type, bank, slot);
                    if (!program)
                        continue;
                    out << TypeName(type) << ' ' << bank << ' ' << slot << ' '
                        << int(program->extra) << ' ';
                    for (std::uint8_t byte : program->data)
                        out << digits[byte >> 4] << digits[byte & 15];
                    // An empty program is written as "-", which ParseHex reads back as no bytes.
                    if (program->data.empty())
                        out << '-';
                    out << '\n';
                }
        // Flushing makes write errors show in the stream state before it is checked.
        out.flush();
        if (!out)
        {
            error = "cannot write " + temporary;
            return false;
        }
    }
    // Until this rename succeeds, the file at path is left untouched.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = "cannot replace " + path;
        return false;
    }
    return true;
}
} // namespace Sim
