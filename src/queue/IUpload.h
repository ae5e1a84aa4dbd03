#pragma once

#include <wx/string.h>

namespace Queue
{
// Told by a get step each time it has stored one program file, and which.
class IUpload
{
public:
    virtual void OnProgramStored(int status, const wxString& file) = 0;

protected:
    ~IUpload() = default;
};
} // namespace Queue
