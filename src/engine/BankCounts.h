#pragma once

#include "queue/BankFileType.h"

// How many banks of each type the instrument has and how many programs a bank
// holds. Process-wide: a completed handshake sets them, and the bank
// descriptors and the transfer manager read them.
struct BankCounts
{
    int kitBanks = Queue::kKitFiles.banks;
    int programsPerKitBank = Queue::kKitFiles.programsPerBank;
    int drumBanks = Queue::kDrumFiles.banks;
    int programsPerDrumBank = Queue::kDrumFiles.programsPerBank;

    // The counts of the type its row names.
    int Banks(const Queue::BankFileType& type) const;
    int ProgramsPerBank(const Queue::BankFileType& type) const;
    void Set(const Queue::BankFileType& type, int banks, int programsPerBank);

    // The counts in effect; they hold the values above until a handshake
    // replaces them.
    static BankCounts& Current();
};
