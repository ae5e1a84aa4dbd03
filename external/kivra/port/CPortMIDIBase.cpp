#include "kivra/port/CPortMIDIBase.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/crc/CCRC16.h"
#include "kivra/port/CProtocolBase.h"

namespace Kivra::Port
{

namespace
{

uint8_t Checksum(const uint8_t* frame, uint32_t length)
{
    return static_cast<uint8_t>(CRC::CCRC16(frame, length).GetValue() >> 9);
}

} // namespace

EPortError CPortMIDIBase::Receive(CBitStreamI& stream)
{
    return Accept(stream, false);
}

EPortError CPortMIDIBase::ReceiveCutShort(CBitStreamI& stream)
{
    return Accept(stream, true);
}

EPortError CPortMIDIBase::Accept(CBitStreamI& stream, bool cutShort)
{
    const uint32_t n = stream.GetSize() / 8;
    // Received bytes come from outside: a message that cannot hold a frame
    // (or, cut short, a header) is refused before any field is read.
    if (n < (cutShort ? HeaderSize : MinFrameSize))
        return PortErrorManufacturer;

    stream.Read8(); // F0, not examined
    if (stream.Read8() != ManufacturerId)
        return PortErrorManufacturer;
    stream.Read8(); // 7F, not examined
    const uint8_t device = stream.Read8();
    if (device != AllDevices && m_deviceId != AllDevices && device != m_deviceId)
        return PortErrorDevice;

    CMsgHeader header;
    header.protocolIndex = stream.Read8();
    header.protocolVersion = stream.Read8();
    header.messageId = stream.Read8();

    // A message cut short has no checksum: the byte before its last is
    // payload, which would match by chance one time in 128.
    if (!cutShort)
    {
        const uint32_t received = stream.PeekBits((n - 2) * 8, 8);
        if (received != Checksum(stream.GetBuffer(), n - 2))
            return PortErrorChecksum;
    }
    if (header.protocolIndex >= SlotCount)
        return PortErrorProtocolIndex;

    header.sevenBit = true;
    header.payloadLength = n - (cutShort ? HeaderSize : MinFrameSize);
    header.cutShort = cutShort;
    m_lastHeader = header;
    // Whatever the protocol does with the message, the frame was accepted.
    m_slots[header.protocolIndex]->Parse(stream, m_lastHeader);
    return PortOK;
}

void CPortMIDIBase::GetHeader(CProtocolBase*, CBitStreamI&, int, CMsgHeader* header)
{
    if (header != nullptr)
        *header = m_lastHeader;
}

void CPortMIDIBase::WriteHeader(CProtocolBase* protocol, CBitStreamO& stream, int msgId,
                                bool* sevenBit)
{
    stream.Write8(0xF0);
    stream.Write8(ManufacturerId);
    stream.Write8(0x7F);
    stream.Write8(m_deviceId);
    stream.Write8(static_cast<uint8_t>(protocol->GetId()));
    stream.Write8(static_cast<uint8_t>(protocol->GetVersion()));
    stream.Write8(static_cast<uint8_t>(msgId));
    if (sevenBit != nullptr)
        *sevenBit = true;
}

void CPortMIDIBase::ReadTrailer(CProtocolBase*, CBitStreamI& stream)
{
    stream.Read8();
    stream.Read8();
}

void CPortMIDIBase::WriteTrailer(CProtocolBase*, CBitStreamO& stream)
{
    const uint32_t length = stream.GetPos() / 8;
    stream.Write8(Checksum(stream.GetBuffer(), length));
    stream.Write8(0xF7);
}

} // namespace Kivra::Port
