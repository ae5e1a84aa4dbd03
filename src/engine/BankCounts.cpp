/*
 * Maps a bank file type to its pair of BankCounts fields through member pointers, so reading and
 * setting always pick the same fields. The counts themselves live in one function-local static.
 */
#include "engine/BankCounts.h"

namespace
{
struct Fields
{
    int BankCounts::*banks;
    int BankCounts::*programsPerBank;
};

Fields FieldsOf(const Queue::BankFileType& type)
{
    // Any type whose counts is not Kit gets the drum fields.
    if (type.counts == Queue::BankFileType::Counts::Kit)
        return {&BankCounts::kitBanks, &BankCounts::programsPerKitBank};
    return {&BankCounts::drumBanks, &BankCounts::programsPerDrumBank};
}
} // namespace

int BankCounts::Banks(const Queue::BankFileType& type) const
{
    return this->*FieldsOf(type).banks;
}

int BankCounts::ProgramsPerBank(const Queue::BankFileType& type) const
{
    return this->*FieldsOf(type).programsPerBank;
}

void BankCounts::Set(const Queue::BankFileType& type, int banks, int programsPerBank)
{
    const Fields fields = FieldsOf(type);
    this->*fields.banks = banks;
    this->*fields.programsPerBank = programsPerBank;
}

BankCounts& BankCounts::Current()
{
    static BankCounts counts;
    return counts;
}
