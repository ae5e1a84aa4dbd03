/*
 * Builds and parses the instrument's SysEx frames: a seven-byte header, the payload, a seven-bit
 * checksum over everything before it, and an end byte. CSevenBitWriter packs bit fields, most
 * significant bit first, into MIDI data bytes of seven bits each and pads the last byte with
 * zeros. Packed16 and PackData use that writer, and UnpackData reverses PackData, dropping the
 * leftover padding bits.
 */
#include "SysExFrame.h"

namespace Sim
{
namespace
{
constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kTrailerSize = 2;

// Bits in, most significant first; bytes out, seven bits each.
class CSevenBitWriter
{
public:
    void Put(unsigned value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit)
        {
            m_Current = static_cast<std::uint8_t>((m_Current << 1) | ((value >> bit) & 1));
            if (++m_Filled == 7)
                Flush();
        }
    }

    Bytes Finish()
    {
        // Padding shifts a partial byte's bits up to the top of the last byte.
        if (m_Filled > 0)
            Put(0, 7 - m_Filled);
        return std::move(m_Out);
    }

private:
    void Flush()
    {
        m_Out.push_back(m_Current);
        m_Current = 0;
        m_Filled = 0;
    }

    Bytes m_Out;
    std::uint8_t m_Current = 0;
    int m_Filled = 0;
};
} // namespace

std::uint8_t FrameChecksum(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // Keeping bits 15 to 9 makes the checksum a seven-bit value, so it fits in a SysEx data byte.
    return static_cast<std::uint8_t>(crc >> 9);
}

Bytes WriteFrame(const Frame& frame)
{
    Bytes bytes;
    bytes.reserve(kHeaderSize + frame.payload.size() + kTrailerSize);
    for (std::uint8_t byte : {std::uint8_t{0xF0}, kManufacturerId, std::uint8_t{0x7F},
                              frame.deviceId, frame.protocol, frame.version, frame.messageId})
        bytes.push_back(byte);
    for (std::uint8_t byte : frame.payload)
        bytes.push_back(byte);
    // Covers every byte written so far, the 0xF0 start byte included, and is computed before the
    // end byte is added.
    bytes.push_back(FrameChecksum(bytes.data(), bytes.size()));
    bytes.push_back(0xF7);
    return bytes;
}

std::optional<Frame> ReadFrame(const Bytes& bytes)
{
    // Nine bytes is the smallest frame: the header and trailer with an empty payload.
    if (bytes.size() < kHeaderSize + kTrailerSize || bytes[1] != kManufacturerId)
        return std::nullopt;
    const std::size_t checksumAt = bytes.size() - kTrailerSize;
    if (bytes[checksumAt] != FrameChecksum(bytes.data(), checksumAt))
        return std::nullopt;
    Frame frame;
    frame.deviceId = bytes[3];
    frame.protocol = bytes[4];
    frame.version = bytes[5];
    frame.messageId = bytes[6];
    frame.payload.assign(bytes.begin() + kHeaderSize, bytes.begin() + checksumAt);
    return frame;
}

Bytes Packed16(std::uint16_t value)
{
    CSevenBitWriter writer;
    // Sixteen bits fill two data bytes and leave two over; Finish pads five zeros to make a third.
    writer.Put(value, 16);
    return writer.Finish();
}

Bytes PackData(const Bytes& data)
{
    CSevenBitWriter writer;
    for (std::uint8_t byte : data)
        writer.Put(byte, 8);
    return writer.Finish();
}

Bytes UnpackData(const std::uint8_t* packed, std::size_t count)
{
    Bytes data;
    data.reserve(count * 7 / 8);
    unsigned bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        bits = (bits << 7) | (packed[i] & 0x7F);
        held += 7;
        if (held >= 8)
        {
            held -= 8;
            data.push_back(static_cast<std::uint8_t>(bits >> held));
            // Drops the bits just emitted; held stays below 8, so bits never holds more than 14.
            bits &= (1u << held) - 1;
        }
    }
    return data;
}
} // namespace Sim
