#pragma once

#include "kivra/port/CPortBase.h"

#include <cstdint>

namespace Kivra::Port
{

// Port base of the SysEx transport. Every message travels in one frame:
//   F0 7D 7F <device id> <protocol id> <protocol version> <message id>
//   <payload...> <checksum> F7
// where the checksum is the CRC-16/CCITT-FALSE over everything before it,
// shifted right by 9. A derived port supplies sending and the error texts.
class CPortMIDIBase : public CPortBase
{
public:
    static constexpr uint8_t AllDevices = 0x7F;
    static constexpr uint8_t ManufacturerId = 0x7D;
    static constexpr uint32_t HeaderSize = 7;
    static constexpr uint32_t TrailerSize = 2;
    static constexpr uint32_t MinFrameSize = HeaderSize + TrailerSize;

    explicit CPortMIDIBase(uint8_t deviceId) : m_deviceId(deviceId) {}

    EPortError Receive(CBitStreamI& stream) override;
    // Checks the header as Receive does; there is no checksum to compare
    // (the bytes in its place belong to the payload). The payload runs to
    // the end of what arrived.
    EPortError ReceiveCutShort(CBitStreamI& stream) override;

    int GetHeaderSize() const override { return HeaderSize; }
    int GetTrailerSize() const override { return TrailerSize; }

    // Copies the header of the last accepted frame.
    void GetHeader(CProtocolBase* protocol, CBitStreamI& stream, int msgId,
                   CMsgHeader* header) override;
    void WriteHeader(CProtocolBase* protocol, CBitStreamO& stream, int msgId,
                     bool* sevenBit) override;
    // Passes over the checksum and the end byte without looking at them.
    void ReadTrailer(CProtocolBase* protocol, CBitStreamI& stream) override;
    // The checksum covers the buffer from its first byte, so a frame is always
    // written from the start of its buffer.
    void WriteTrailer(CProtocolBase* protocol, CBitStreamO& stream) override;

private:
    EPortError Accept(CBitStreamI& stream, bool cutShort);

    uint8_t m_deviceId;
};

} // namespace Kivra::Port
