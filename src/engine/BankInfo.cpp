/*
 * Builds bank descriptors from a file type row and the current counts, and names banks by index,
 * giving "Unknown" outside the row's names.
 */
#include "engine/BankInfo.h"

#include "engine/BankCounts.h"
#include "queue/BankFileType.h"

BankInfo::BankInfo(const Queue::BankFileType& type)
    : typeKey(type.bankTypeKey), displayName(type.displayName)
{
    const BankCounts& counts = BankCounts::Current();
    bankCount = counts.Banks(type);
    programsPerBank = counts.ProgramsPerBank(type);
    // When the counts give more banks than the row has names, the extra banks are listed as
    // "Unknown".
    for (int index = 0; index < bankCount; ++index)
        bankNames.Add(GetBankName(type, index));
}

KitBankInfo::KitBankInfo() : BankInfo(Queue::kKitFiles) {}

DrumBankInfo::DrumBankInfo() : BankInfo(Queue::kDrumFiles) {}

wxString GetBankName(const Queue::BankFileType& type, int bankIndex)
{
    if (bankIndex < 0 || size_t(bankIndex) >= type.bankNames.size())
        return "Unknown";
    return type.bankNames[bankIndex];
}

wxString GetBankName(int bankType, int bankIndex)
{
    return GetBankName(Queue::BankFileType::Of(bankType != 0), bankIndex);
}
