#pragma once

#include <string>

namespace Sim
{
class CInstrument;

// The simulator's memory as a text file, one stored program a line:
//   kit|drum BANK SLOT EXTRA HEXDATA
// with banks 0 to 7, slots 0 to 49, the extra byte 0 to 255 and the program
// bytes in hexadecimal ("-" for none). Empty lines and lines starting with '#' are skipped;
// a slot without a line is empty.
class CMemoryFile
{
public:
    // Fills the instrument's slots from the file; false with a message naming
    // the line when the file cannot be read or a line is malformed (then the
    // instrument is left unchanged).
    static bool Load(const std::string& path, CInstrument& instrument, std::string& error);
    // Writes every stored program; the file is replaced only once the new one
    // is complete. False with a message when it cannot be written.
    static bool Save(const std::string& path, const CInstrument& instrument, std::string& error);
};
} // namespace Sim
