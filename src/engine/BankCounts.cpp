#include "engine/BankCounts.h"

BankCounts& BankCounts::Current()
{
    static BankCounts counts;
    return counts;
}
