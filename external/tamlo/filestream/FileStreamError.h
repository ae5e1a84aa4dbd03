#pragma once

#include <wx/string.h>

#include <cstdint>

namespace Tamlo::FileStream
{

// Result codes of the program-file streams; 0 is success. The values are
// shown to users through GetFileStreamErrorText and must not change.
enum FileStreamError : int32_t
{
    FSE_SUCCESS = 0,
    FSE_ERROR = 1,
    FSE_HEADER = 2,
    FSE_CHECKSUM = 3,
    FSE_ARGUMENT = 4,
    FSE_FILE = 5,
    FSE_INTERNAL = 6,
    FSE_TAG = 7,
    FSE_VERSION = 8,
    FSE_MEMORY = 9,
    FSE_STREAM_OPEN = 10,
    FSE_STREAM_READ = 11,
    FSE_STREAM_WRITE = 12,
    FSE_STREAM_SEEK = 13,
    FSE_STREAM_EOF = 14,
    FSE_STREAM = 15,
    FSE_STREAM_CLOSE = 16,
    FSE_TOO_SMALL = 17,
    FSE_STREAM_TYPE = 18,
};

// The text of a code; "Undefined error" for 12 and for unknown codes.
wxString GetFileStreamErrorText(FileStreamError code);

} // namespace Tamlo::FileStream
