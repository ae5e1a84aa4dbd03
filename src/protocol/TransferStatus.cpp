/*
 * Maps a transfer status to its short text for reports.
 */
#include "protocol/TransferStatus.h"

wxString GetTransferStatusText(TransferStatus status)
{
    switch (status)
    {
    case TransferSuccess:
        return "Success";
    case TransferNoReply:
        return "No reply";
    case TransferBusy:
        return "Busy";
    // TransferError and any value outside the enum both read as "Error".
    default:
        return "Error";
    }
}
