#pragma once

#include "tamlo/filestream/FileStreamError.h"

#include <wx/stream.h>

#include <cstdint>

namespace Tamlo::FileStream
{

// One pass over the whole stream from offset 0, leaving its position as it
// was. The CRC-16 covers everything but the last skipTail bytes; the CRC-32
// also leaves out the first skipHead bytes. Either result may be null. Returns
// FSE_STREAM_READ when the stream gives fewer bytes than it claims, or is
// shorter than skipHead + skipTail (then nothing is read); the results then
// cover the bytes taken so far.
[[nodiscard]] FileStreamError ComputeFileCRCs(wxInputStream& stream, uint32_t skipHead,
                                              uint32_t skipTail, uint16_t* crc16, int32_t* crc32);

} // namespace Tamlo::FileStream
