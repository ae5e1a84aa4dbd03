#pragma once

// How many banks of each type the instrument has and how many programs a bank
// holds. Process-wide: a completed handshake sets them, and the bank
// descriptors and the transfer manager read them.
struct BankCounts
{
    int kitBanks = 8;
    int programsPerKitBank = 50;
    int drumBanks = 8;
    int programsPerDrumBank = 50;

    // The counts in effect; they hold the values above until a handshake
    // replaces them.
    static BankCounts& Current();
};
