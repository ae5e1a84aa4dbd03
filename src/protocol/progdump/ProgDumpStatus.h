#pragma once

#include <cstdint>
#include <wx/string.h>

namespace Protocol::ProgDump
{
// Status byte of the instrument's program-dump acknowledgements.
enum ProgDumpStatus : std::uint32_t
{
    ProgDumpSuccess = 0,
    ProgDumpNoFile = 1, // the slot is empty
    ProgDumpProtected = 2,
    ProgDumpChecksumError = 3,
    ProgDumpWriteError = 4,
    ProgDumpReadError = 5
};

// The text shown for a status; "Unknown error" beyond the known ones.
wxString GetProgDumpStatusText(ProgDumpStatus status);
} // namespace Protocol::ProgDump
