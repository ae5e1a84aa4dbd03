#pragma once

#include <wx/string.h>

// Result of a request, a handshake step or a transfer step.
enum TransferStatus : int
{
    TransferSuccess = 0,
    TransferError = 1,
    TransferNoReply = 2,
    TransferBusy = 3 // the handler still waits for the answer to an earlier request
};

// "Success", "No reply", "Busy"; "Error" for every other value.
wxString GetTransferStatusText(TransferStatus status);
