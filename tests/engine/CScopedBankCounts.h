#pragma once

#include "engine/BankCounts.h"

namespace TestSupport
{
// Sets the process-wide bank counts while it lives and puts back the ones it
// found when it goes, so a test may change them as it likes.
class CScopedBankCounts
{
public:
    explicit CScopedBankCounts(const BankCounts& counts = BankCounts());
    ~CScopedBankCounts();

    CScopedBankCounts(const CScopedBankCounts&) = delete;
    CScopedBankCounts& operator=(const CScopedBankCounts&) = delete;

private:
    BankCounts m_Saved;
};
} // namespace TestSupport
