#pragma once

#include <wx/string.h>

class wxWindow;

namespace TestSupport
{
// Saves what the window shows on screen as NAME.png in the test program's
// folder in the build tree, for a reviewer to look at; never compared.
void SaveScreenshot(wxWindow& window, const wxString& name);
} // namespace TestSupport
