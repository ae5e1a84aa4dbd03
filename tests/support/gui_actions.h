#pragma once

#include <wx/string.h>

class wxWindow;

namespace TestSupport
{
// The user's hand: a mouse click in the middle of the window, and key
// presses, which go to the window under the pointer.
void Click(wxWindow& window);
void PressKey(wxWindow& window, int keyCode);

// Saves what the window shows on screen as NAME.png in the current folder
// (the build folder under ctest), for a reviewer to look at.
void SaveScreenshot(wxWindow& window, const wxString& name);
} // namespace TestSupport
