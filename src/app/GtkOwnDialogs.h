#pragma once

#include <wx/defs.h>

#include <vector>

// GTK shows some modal dialogs of its own, such as the file chooser's
// question whether to replace an existing file. They run a loop of their own
// that the toolkit neither lists nor can end, and no dialog below one can
// return while it is open. This answers each visible modal GTK dialog whose
// widget is not among the known ones with Cancel, never with its default
// response, innermost first. Elsewhere it does nothing.
void CancelGtkOwnDialogs(const std::vector<WXWidget>& known);
