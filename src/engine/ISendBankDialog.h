#pragma once

#include "engine/BankInfo.h"

#include <wx/string.h>

// Asks the user which bank archive to send and into which bank. The engine
// holds no window; the main window hands it the real dialog, tests a stand-in.
class ISendBankDialog
{
public:
    struct BankChoice
    {
        wxString folder; // the folder to offer next time
        wxString file;   // the archive, a full path
        int bank = 0;    // an index into the descriptor's bank names
    };

    // Shows the choice for the bank type the descriptor describes; true when
    // the user pressed Send, and then the choice is filled.
    [[nodiscard]] virtual bool Choose(const BankInfo& info, BankChoice& choice) = 0;

protected:
    ~ISendBankDialog() = default;
};
