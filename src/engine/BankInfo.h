#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Bank type numbers as GetBankName takes them: 0 kit, anything else drum.
enum BankType
{
    BANK_TYPE_KIT = 0,
    BANK_TYPE_DRUM = 1
};

// Describes one bank type to the bank dialogs. Plain and copyable: each dialog
// keeps its own copy.
struct BankInfo
{
    wxString typeKey; // also the file extension of the type's bank archives
    wxString displayName;
    wxString defaultFolder;
    // Where the file dialog starts while the default folder is empty or gone.
    wxString startFolder;
    int bankCount = 0;
    int programsPerBank = 0;
    int selectedBank = 0;
    wxString presetFile; // archive the send dialog preselects; empty for none
    wxArrayString bankNames;
};

// The kit bank type, as the current BankCounts describe it. A snapshot: later
// changes of the counts do not reach a descriptor already built.
struct KitBankInfo : BankInfo
{
    KitBankInfo();
};

// The drum bank type, as the current BankCounts describe it.
struct DrumBankInfo : BankInfo
{
    DrumBankInfo();
};

// "A".."H" for kit banks 0..7, "U1".."U8" for drum banks 0..7, else "Unknown".
wxString GetBankName(int bankType, int bankIndex);
