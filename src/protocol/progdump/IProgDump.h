#pragma once

#include "protocol/TransferStatus.h"
#include "protocol/progdump/ProgramData.h"

namespace Protocol::ProgDump
{
// Listener of the program-dump handler. The handler is idle again when
// either call comes, so the listener may send the next request from inside it.
class IProgDump
{
public:
    // Answer to a program request: TransferSuccess with the program (without
    // its data when it was too long to receive), or TransferNoReply (then the
    // record holds no program).
    virtual void OnData(TransferStatus status, const ProgramData* data) = 0;
    // An acknowledgement instead of requested data, or of a sent program:
    // TransferSuccess, TransferError (text in CProgDump::GetLastError) or
    // TransferNoReply.
    virtual void OnAck(TransferStatus status) = 0;

protected:
    ~IProgDump() = default;
};
} // namespace Protocol::ProgDump
