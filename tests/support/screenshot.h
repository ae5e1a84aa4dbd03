#pragma once

#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

namespace TestSupport
{
// What the window shows on screen, as the X server has it, once the window
// has drawn itself; an invalid image when it cannot be taken.
wxImage CaptureScreen(wxWindow& window);

// Saves what the window shows on screen as NAME.png in the test program's
// folder in the build tree, for a reviewer to look at; never compared.
void SaveScreenshot(wxWindow& window, const wxString& name);
} // namespace TestSupport
