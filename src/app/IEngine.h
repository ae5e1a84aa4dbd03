#pragma once

#include <wx/string.h>

// What the drop target hands a dropped file to.
class IEngine
{
public:
    virtual void OpenFile(const wxString& path) = 0;

protected:
    ~IEngine() = default;
};
