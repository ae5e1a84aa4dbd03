#include "protocol/TransferStatus.h"

wxString GetTransferStatusText(int status)
{
    switch (status)
    {
    case TransferSuccess:
        return "Success";
    case TransferNoReply:
        return "No reply";
    case TransferBusy:
        return "Busy";
    default:
        return "Error";
    }
}
