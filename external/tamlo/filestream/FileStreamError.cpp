/*
 * Turns a FileStreamError code into the text shown to the user, one fixed string per case of a
 * single switch.
 */
#include "tamlo/filestream/FileStreamError.h"

namespace Tamlo::FileStream
{

wxString GetFileStreamErrorText(FileStreamError code)
{
    // A value cast to the enum that names no code, such as 19 or -1, reaches the default. A code
    // added to the enum also lands there until it gets its own case here.
    switch (code)
    {
    case FSE_SUCCESS:
        return "Success";
    case FSE_ERROR:
        return "Error";
    case FSE_HEADER:
        return "Header error";
    case FSE_CHECKSUM:
        return "Checksum error (File seems broken)";
    case FSE_ARGUMENT:
        return "Argument error";
    case FSE_FILE:
        return "File error";
    case FSE_INTERNAL:
        return "Internal error";
    case FSE_TAG:
        return "Tag error";
    case FSE_VERSION:
        return "Unsupported version";
    case FSE_MEMORY:
        return "Memory error";
    case FSE_STREAM_OPEN:
        return "Stream open error";
    case FSE_STREAM_READ:
        return "Stream read error";
    case FSE_STREAM_SEEK:
        return "Stream seek error";
    case FSE_STREAM_EOF:
        return "Stream EOF error";
    case FSE_STREAM:
        return "Stream error";
    case FSE_STREAM_CLOSE:
        return "Stream close error";
    case FSE_TOO_SMALL:
        return "File is too small";
    case FSE_STREAM_TYPE:
        return "Stream type error";
    default:
        // 12 (a short write) has never had a text of its own.
        return "Undefined error";
    }
}

} // namespace Tamlo::FileStream
