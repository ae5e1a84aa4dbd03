#pragma once

#include <wx/string.h>

// The folder the bank dialogs start in while no folder is remembered, worked
// out once at start-up: "WorkingDir" as the settings' current group holds it,
// when that folder exists; else the user's documents folder; else the home
// folder. Never the folder the program happened to be started from.
wxString FindStartFolder();
