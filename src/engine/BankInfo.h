#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Queue
{
struct BankFileType;
}

// Describes one bank type to the bank dialogs. Plain and copyable: each dialog
// keeps its own copy.
struct BankInfo
{
    BankInfo() = default;
    // The type as its row and the current BankCounts describe it. A snapshot:
    // later changes of the counts do not reach a descriptor already built.
    explicit BankInfo(const Queue::BankFileType& type);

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

// The kit bank type's descriptor.
struct KitBankInfo : BankInfo
{
    KitBankInfo();
};

// The drum bank type's descriptor.
struct DrumBankInfo : BankInfo
{
    DrumBankInfo();
};

// The name of bank `bankIndex` of the type: "A".."H" for kit banks 0..7,
// "U1".."U8" for drum banks 0..7, else "Unknown".
wxString GetBankName(const Queue::BankFileType& type, int bankIndex);
// The same for bank type 0 (kit) or any other number (drum).
wxString GetBankName(int bankType, int bankIndex);
