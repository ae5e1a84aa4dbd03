#pragma once

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

namespace TestSupport
{
// The window's control of that XRC name and class; none when it is missing or
// of another class. (wxDynamicCast would first cast statically, which the
// sanitizer reports for a wrong class.)
template <class T> T* FindControl(wxWindow& window, const char* name)
{
    wxWindow* control = window.FindWindow(XRCID(name));
    return control && control->IsKindOf(wxCLASSINFO(T)) ? static_cast<T*>(control) : nullptr;
}
} // namespace TestSupport
