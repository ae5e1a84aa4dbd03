#include "kivra/protocol/ctrl/CCtrlMessages.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/protocol/ctrl/PackedFields.h"

namespace Kivra::Protocol::Ctrl
{

namespace
{

uint8_t Low(uint32_t value)
{
    return static_cast<uint8_t>(value);
}

} // namespace

int CQryVersion::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CQryVersion::Read(CBitStreamI& stream)
{
    GetHeader(stream, Id, nullptr);
    ReadTrailer(stream);
    return EndPos(stream);
}

int CRpyVersion::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, Id, &seven);
    const uint8_t mask = seven ? 0x7F : 0xFF;
    stream.Write8(field1 & mask);
    stream.Write8(field2 & mask);
    WriteField16(stream, field3, seven);
    stream.Write8(Low(field4) & mask);
    stream.Write8(Low(field5) & mask);
    WriteField16(stream, field6, seven);
    WriteField16(stream, field7, seven);
    WriteField32(stream, field8, seven);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CRpyVersion::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    const bool seven = header.sevenBit;
    if (PayloadAvailable(stream, header) < 4 + 3 * Field16Size(seven) + Field32Size(seven))
        return -1;
    field1 = stream.Read8();
    field2 = stream.Read8();
    field3 = ReadField16(stream, seven);
    field4 = stream.Read8();
    field5 = stream.Read8();
    field6 = ReadField16(stream, seven);
    field7 = ReadField16(stream, seven);
    field8 = ReadField32(stream, seven);
    ReadTrailer(stream);
    return EndPos(stream);
}

int CQryProtocol::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CQryProtocol::Read(CBitStreamI& stream)
{
    GetHeader(stream, Id, nullptr);
    ReadTrailer(stream);
    return EndPos(stream);
}

uint8_t CRpyProtocol::IsPresent(uint32_t index) const
{
    return index < IndexCount ? present[index] : 0;
}

uint32_t CRpyProtocol::GetVersion(uint32_t index) const
{
    return index < IndexCount ? version[index] : 0;
}

int CRpyProtocol::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    // The count is known only after the pairs: leave a placeholder and patch it.
    const uint32_t countPos = stream.GetPos();
    stream.Write8(0);
    uint32_t count = 0;
    for (uint32_t index = 0; index < IndexCount; ++index)
    {
        if (present[index] == 0)
            continue;
        stream.Write8(Low(index));
        stream.Write8(Low(version[index]));
        ++count;
    }
    stream.WriteBitsAt(countPos, count, 8);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CRpyProtocol::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    const uint32_t available = PayloadAvailable(stream, header);
    if (available < 1)
        return -1;
    const uint32_t count = stream.PeekBits(stream.GetPos(), 8);
    if (available < 1 + 2 * count)
        return -1;

    present.fill(0);
    stream.Read8();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t index = stream.Read8();
        const uint8_t listedVersion = stream.Read8();
        if (index < IndexCount)
        {
            present[index] = 1;
            version[index] = listedVersion;
        }
    }
    ReadTrailer(stream);
    return EndPos(stream);
}

int CReqReboot::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    stream.Write8(Low(value) & 0x7F);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CReqReboot::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < 1)
        return -1;
    value = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

int CReqBoot::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, Id, &seven);
    WriteField32(stream, value, seven);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CReqBoot::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < Field32Size(header.sevenBit))
        return -1;
    value = ReadField32(stream, header.sevenBit);
    ReadTrailer(stream);
    return EndPos(stream);
}

int CQryVersionSpec::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    stream.Write8(Low(selector));
    WriteTrailer(stream);
    return EndPos(stream);
}

int CQryVersionSpec::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < 1)
        return -1;
    selector = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

int CRpyVersionSpec::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, Id, &seven);
    stream.Write8(Low(selector));
    WriteField16(stream, value1, seven);
    WriteField16(stream, value2, seven);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CRpyVersionSpec::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < 1 + 2 * Field16Size(header.sevenBit))
        return -1;
    selector = stream.Read8();
    value1 = ReadField16(stream, header.sevenBit);
    value2 = ReadField16(stream, header.sevenBit);
    ReadTrailer(stream);
    return EndPos(stream);
}

int CReqSetSerial::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, Id, &seven);
    WriteField32(stream, serial, seven);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CReqSetSerial::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < Field32Size(header.sevenBit))
        return -1;
    serial = ReadField32(stream, header.sevenBit);
    ReadTrailer(stream);
    return EndPos(stream);
}

int CAckSetSerial::Write(CBitStreamO& stream)
{
    WriteHeader(stream, Id, nullptr);
    stream.Write8(Low(status));
    WriteTrailer(stream);
    return EndPos(stream);
}

int CAckSetSerial::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < 1)
        return -1;
    status = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

} // namespace Kivra::Protocol::Ctrl
