#include "engine/BankInfo.h"

#include "engine/BankCounts.h"
#include "queue/BankFileType.h"

namespace
{
const char* const BankNameTable[16] = {"A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",
                                       "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"};

void Fill(BankInfo& info, const char* typeKey, const char* displayName, int bankType, int bankCount,
          int programsPerBank)
{
    info.typeKey = typeKey;
    info.displayName = displayName;
    info.programsPerBank = programsPerBank;
    info.bankCount = bankCount;
    for (int index = 0; index < bankCount; ++index)
        info.bankNames.Add(GetBankName(bankType, index));
}
} // namespace

KitBankInfo::KitBankInfo()
{
    const BankCounts& counts = BankCounts::Current();
    Fill(*this, Queue::kKitFiles.bankTypeKey, "Pellor Kit Bank", BANK_TYPE_KIT, counts.kitBanks,
         counts.programsPerKitBank);
}

DrumBankInfo::DrumBankInfo()
{
    const BankCounts& counts = BankCounts::Current();
    Fill(*this, Queue::kDrumFiles.bankTypeKey, "Pellor Drum Bank", BANK_TYPE_DRUM, counts.drumBanks,
         counts.programsPerDrumBank);
}

wxString GetBankName(int bankType, int bankIndex)
{
    if (bankIndex < 0 || bankIndex > 7)
        return "Unknown";
    return BankNameTable[(bankType == BANK_TYPE_KIT ? 0 : 8) + bankIndex];
}
