#pragma once

#include "tamlo/filestream/FileStreamError.h"

#include <wx/string.h>

#include <cstdint>

namespace Tamlo::FileStream
{

// Base of every program-file stream: its path and its FileStreamError code.
class CVaskFileStreamBase
{
public:
    explicit CVaskFileStreamBase(const wxString& path);
    virtual ~CVaskFileStreamBase();

    virtual int32_t GetType() const = 0;
    wxString GetPath() const { return m_path; }

protected:
    wxString m_path;
    // "Internal error" until the derived constructor sets its own code.
    FileStreamError m_error;
};

} // namespace Tamlo::FileStream
