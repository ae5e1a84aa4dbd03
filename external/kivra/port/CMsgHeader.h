#pragma once

#include <cstdint>

namespace Kivra::Port
{

// The header of one received message.
struct CMsgHeader
{
    uint32_t protocolIndex = 0;
    uint32_t protocolVersion = 0;
    uint32_t messageId = 0;
    // Set when multi-byte fields travel in the 7-bit encodings.
    bool sevenBit = false;
    // Bytes between the header and the trailer; for a message cut short,
    // from the header to the end of what arrived.
    uint32_t payloadLength = 0;
    // Set when only the beginning of the message arrived: no trailer ends
    // it, and its payload goes on past what arrived.
    bool cutShort = false;
};

} // namespace Kivra::Port
