#pragma once

#include "engine/ISendBankDialog.h"

// The engine's send-bank choice made by the user in the send-bank dialog.
class CSendBankDialog final : public ISendBankDialog
{
public:
    bool Choose(const BankInfo& info, BankChoice& choice) override;
};
