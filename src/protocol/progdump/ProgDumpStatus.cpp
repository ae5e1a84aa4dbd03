/*
 * Turns an acknowledgement status into the text CProgDump stores as its last error.
 */
#include "protocol/progdump/ProgDumpStatus.h"

namespace Protocol::ProgDump
{
wxString GetProgDumpStatusText(ProgDumpStatus status)
{
    switch (status)
    {
    case ProgDumpSuccess:
        return "Success";
    case ProgDumpNoFile:
        return "File does not exist";
    case ProgDumpProtected:
        return "Memory is protected";
    case ProgDumpChecksumError:
        return "Checksum error";
    case ProgDumpWriteError:
        return "Write error";
    case ProgDumpReadError:
        return "Read error";
    // Any status past ProgDumpReadError, cast from the instrument's message, lands here.
    default:
        return "Unknown error";
    }
}
} // namespace Protocol::ProgDump
