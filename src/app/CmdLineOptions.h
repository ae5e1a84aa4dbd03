#pragma once

#include <wx/string.h>

// What the command line asked for. Nothing acts on the flags; the letters,
// always in the order a, g, r, m, appear in the main window's title.
struct CmdLineOptions
{
    bool all = false;
    bool generic = false;
    bool rate = false;
    bool multiple = false;
    wxString letters;
};
