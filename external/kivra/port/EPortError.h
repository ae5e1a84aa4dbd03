#pragma once

namespace Kivra::Port
{

// Results of receiving one SysEx message.
enum EPortError : int
{
    PortOK = 0,
    PortErrorChecksum = 2,
    PortErrorProtocolIndex = 4,
    PortErrorMIDI = 46,
    // Also returned for a message too short to hold a frame.
    PortErrorManufacturer = 47,
    PortErrorDevice = 48,
};

} // namespace Kivra::Port
