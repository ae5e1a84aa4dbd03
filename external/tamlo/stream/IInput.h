#pragma once

#include <wx/filefn.h>

#include <cstddef>

namespace Tamlo::Stream
{

// A byte source. Positions and lengths are byte counts; -1 (wxInvalidOffset)
// means "no such position".
class IInput
{
public:
    virtual ~IInput();

    virtual bool IsOk() const = 0;
    virtual IInput& Read(void* buffer, size_t count) = 0;
    // Bytes that the last Read moved.
    virtual size_t LastRead() const = 0;
    // Offset counted from the start; returns the new position or -1.
    virtual wxFileOffset Seek(wxFileOffset offset) = 0;
    virtual wxFileOffset Tell() const = 0;
    virtual wxFileOffset GetLength() const = 0;
};

} // namespace Tamlo::Stream
