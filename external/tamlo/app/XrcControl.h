#pragma once

#include <wx/log.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

namespace Tamlo
{
// The control named by an XRC name among the parent's descendants, as the
// class the document gives it. A missing control, or one of another class,
// is logged as an error and gives null, so callers can refuse to go on
// instead of using it.
template <class T> T* FindXrcControl(wxWindow& parent, const char* name)
{
    wxWindow* window = parent.FindWindow(XRCID(name));
    if (window && window->IsKindOf(wxCLASSINFO(T)))
        return static_cast<T*>(window);
    wxLogError("The window %s has no %s \"%s\".", parent.GetName(), wxCLASSINFO(T)->GetClassName(),
               name);
    return nullptr;
}
} // namespace Tamlo
