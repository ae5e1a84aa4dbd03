/*
 * Installs the given bank counts process-wide for the object's life and puts back the counts
 * captured before when it is destroyed.
 */
#include "CScopedBankCounts.h"

namespace TestSupport
{
CScopedBankCounts::CScopedBankCounts(const BankCounts& counts) : m_Saved(BankCounts::Current())
{
    BankCounts::Current() = counts;
}

CScopedBankCounts::~CScopedBankCounts()
{
    BankCounts::Current() = m_Saved;
}
} // namespace TestSupport
