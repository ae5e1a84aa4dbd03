#pragma once

#include "protocol/TransferStatus.h"

#include <cstdint>

namespace Protocol
{
// Listener of the handshake handler.
class ICtrl
{
public:
    // TransferSuccess with the instrument's version when the handshake is
    // complete; TransferError for a reply that was not awaited and
    // TransferNoReply for a time-out, both with version 0.
    virtual void OnCtrlResult(TransferStatus result, std::uint32_t version) = 0;

protected:
    ~ICtrl() = default;
};
} // namespace Protocol
