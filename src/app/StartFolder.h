#pragma once

#include <optional>

#include <wx/string.h>

// The folder the bank dialogs start in while no folder is remembered, worked
// out once at start-up: "WorkingDir" as the settings' current group holds it,
// when that folder exists; else the user's documents folder; else the home
// folder. Never the folder the program happened to be started from.
wxString FindStartFolder();

// Puts a folder in the place of the user's documents folder, which the
// toolkit finds through XDG_CONFIG_HOME, or, given nothing, the toolkit's
// answer again; returns what stood there. A seam for tests; the README says
// why they do not set the environment.
std::optional<wxString> OverrideDocumentsFolder(std::optional<wxString> folder);
