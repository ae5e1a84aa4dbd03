#pragma once

// The instrument's side of the SysEx frame, written apart from the host's
// library so that the simulator checks that library instead of echoing it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Sim
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kManufacturerId = 0x7D;
constexpr std::uint8_t kAllDevices = 0x7F;
constexpr std::uint8_t kCtrlProtocol = 7;
constexpr std::uint8_t kProgDumpProtocol = 8;

struct Frame
{
    std::uint8_t deviceId = 0;
    std::uint8_t protocol = 0;
    std::uint8_t version = 0;
    std::uint8_t messageId = 0;
    Bytes payload;
};

// Top seven bits of the CRC-16/CCITT-FALSE over the bytes.
std::uint8_t FrameChecksum(const std::uint8_t* bytes, std::size_t count);

Bytes WriteFrame(const Frame& frame);

// Empty when the bytes are no frame of this manufacturer with a valid checksum.
std::optional<Frame> ReadFrame(const Bytes& bytes);

// A 16-bit field in three data bytes: its bits, most significant first, then five zero bits.
Bytes Packed16(std::uint16_t value);

// Program data in data bytes, seven bits each, the last one filled up with zero bits.
Bytes PackData(const Bytes& data);

// Inverse of PackData: floor(7n / 8) bytes from n data bytes.
Bytes UnpackData(const std::uint8_t* packed, std::size_t count);
} // namespace Sim
