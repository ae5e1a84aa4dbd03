/*
 * Runs the send-bank dialog modally and copies its folder, file and bank into the choice only when
 * it ends with 0, Send.
 */
#include "dialog/CSendBankDialog.h"

#include "dialog/dialogbankdownload/CDialogBankDownload.h"

bool CSendBankDialog::Choose(const BankInfo& info, BankChoice& choice)
{
    CDialogBankDownload dialog(info);
    if (dialog.ShowModal() != 0)
        return false;
    choice.folder = dialog.GetFolder();
    choice.file = dialog.GetFile();
    choice.bank = dialog.GetSelectedBank();
    return true;
}
