#pragma once

#include <wx/filefn.h>

#include <cstddef>

namespace Tamlo::Stream
{

// A byte sink. Positions and lengths are byte counts; -1 (wxInvalidOffset)
// means "no such position".
class IOutput
{
public:
    virtual ~IOutput();

    virtual bool IsOk() const = 0;
    virtual IOutput& Write(const void* buffer, size_t count) = 0;
    // Bytes that the last Write moved.
    virtual size_t LastWrite() const = 0;
    // Offset counted from the start; returns the new position or -1.
    virtual wxFileOffset Seek(wxFileOffset offset) = 0;
    virtual wxFileOffset Tell() const = 0;
    virtual wxFileOffset GetLength() const = 0;
    // Finishes the stream; true when no error occurred.
    virtual bool Close() = 0;
};

} // namespace Tamlo::Stream
