/*
 * Hand-written Write and Read for the program-dump message families and for program data. Each
 * Write writes the header, which reports whether the frame is seven-bit, then the payload and the
 * trailer. Each Read takes the header and returns -1 when the payload is too short for its fields;
 * otherwise it reads the fields and the trailer. Both return EndPos of the stream. Data messages
 * size their prefix from the field mask and carry program bytes raw, or packed in the owner's
 * layout when seven-bit, and received ones land in CProgDumpBase's shared buffer.
 */
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/bitstream/CMIDIStreamI.h"
#include "kivra/bitstream/CMIDIStreamO.h"
#include "kivra/port/CProtocolBase.h"
#include "kivra/protocol/progdump/CProgDumpBase.h"

namespace Kivra::Protocol::ProgDump
{

namespace
{

// 0xC5 becomes 0x45 in a seven-bit frame and stays 0xC5 otherwise.
uint8_t Masked(uint8_t value, bool sevenBit)
{
    return sevenBit ? value & 0x7F : value;
}

} // namespace

int CValue7Msg::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, m_id, &seven);
    if (seven)
    {
        // The 7-bit view advances on its own, so the outer stream is moved past the bytes it used,
        // 8 bits each.
        const uint32_t start = stream.GetPos();
        CMIDIStreamO view(stream);
        view.Write7(value);
        stream.SetPos(start + 8 * view.BytesUsed());
    }
    else
    {
        stream.Write8(value);
    }
    WriteTrailer(stream);
    return EndPos(stream);
}

int CValue7Msg::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, m_id, &header);
    // Even the seven-bit form needs at least one payload byte; with less, nothing is read.
    if (PayloadAvailable(stream, header) < 1)
        return -1;
    if (header.sevenBit)
    {
        const uint32_t start = stream.GetPos();
        CMIDIStreamI view(stream);
        value = view.Read7();
        stream.SetPos(start + 8 * view.BytesUsed());
    }
    else
    {
        value = stream.Read8();
    }
    ReadTrailer(stream);
    return EndPos(stream);
}

int CQryFileMsg::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, m_id, &seven);
    stream.Write8(Masked(location, seven));
    stream.Write8(Masked(program, seven));
    WriteTrailer(stream);
    return EndPos(stream);
}

int CQryFileMsg::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, m_id, &header);
    if (PayloadAvailable(stream, header) < 2)
        return -1;
    // Received bytes are taken whole, unmasked, in either framing.
    location = stream.Read8();
    program = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

int CAckFileMsg::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, m_id, &seven);
    stream.Write8(Masked(first, seven));
    stream.Write8(Masked(second, seven));
    stream.Write8(Masked(status, seven));
    WriteTrailer(stream);
    return EndPos(stream);
}

int CAckFileMsg::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, m_id, &header);
    if (PayloadAvailable(stream, header) < 3)
        return -1;
    first = stream.Read8();
    second = stream.Read8();
    status = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

int CQryPerf_EditBuffer::Write(CBitStreamO& stream)
{
    bool seven = false;
    WriteHeader(stream, Id, &seven);
    stream.Write8(Masked(value, seven));
    WriteTrailer(stream);
    return EndPos(stream);
}

int CQryPerf_EditBuffer::Read(CBitStreamI& stream)
{
    Port::CMsgHeader header;
    GetHeader(stream, Id, &header);
    if (PayloadAvailable(stream, header) < 1)
        return -1;
    value = stream.Read8();
    ReadTrailer(stream);
    return EndPos(stream);
}

uint32_t CDtaMsg::PrefixLength(uint32_t fieldMask)
{
    // One byte for each single-byte field bit plus 32 for the block: mask 0x13 (location, program,
    // block) gives 1 + 1 + 32 = 34.
    uint32_t length = 0;
    for (uint32_t bit : {FieldLocation, FieldProgram, FieldByte04, FieldExtra})
        if (fieldMask & bit)
            ++length;
    if (fieldMask & FieldBlock)
        length += BlockSize;
    return length;
}

int CDtaMsg::WriteData(CBitStreamO& stream, const uint8_t* program)
{
    // Owners of version 5 or above pack with the padded layout, older ones with the legacy one.
    const EDataLayout layout = CProgDumpBase::DataLayoutFor(GetOwner()->GetVersion());
    // The packed form is never shorter than the plain one, so this bounds both.
    const uint32_t payload = PrefixLength(fieldMask) + PackedLength(length, layout);
    // Both checks come before the header, so a refused message writes nothing to the stream.
    if ((length > 0 && data == nullptr) || !FrameFits(stream, payload))
        return -1;

    bool seven = false;
    WriteHeader(stream, m_id, &seven);
    if (fieldMask & FieldLocation)
        stream.Write8(Masked(location, seven));
    if (fieldMask & FieldProgram)
        stream.Write8(program != nullptr ? Masked(*program, seven) : 0);
    if (fieldMask & FieldByte04)
        stream.Write8(Masked(byte04, seven));
    if (fieldMask & FieldExtra)
        stream.Write8(Masked(extra, seven));
    if (fieldMask & FieldBlock)
        for (uint8_t byte : block)
            stream.Write8(Masked(byte, seven));

    if (seven)
        WritePackedData(stream, data, length, layout);
    else
        for (uint32_t i = 0; i < length; ++i)
            stream.Write8(data[i]);
    WriteTrailer(stream);
    return EndPos(stream);
}

int CDtaMsg::ReadData(CBitStreamI& stream, uint8_t* program)
{
    Port::CMsgHeader header;
    GetHeader(stream, m_id, &header);
    const uint32_t available = PayloadAvailable(stream, header);
    const uint32_t prefix = PrefixLength(fieldMask);
    if (available < prefix)
        return -1;
    // count is everything after the prefix: program bytes in plain frames, or their packed form in
    // seven-bit ones, which UnpackedLength converts and may reject.
    const uint32_t count = available - prefix;
    const EDataLayout layout = CProgDumpBase::DataLayoutFor(GetOwner()->GetVersion());
    uint32_t unpacked = count;
    if (header.sevenBit && !UnpackedLength(count, layout, unpacked))
        return -1;
    // Received data never runs past the shared buffer: a message whose data
    // would not fit is dropped whole.
    if (unpacked > CProgDumpBase::GetDataBufferSize())
        return -1;

    // Every check comes before the first field is read, so a refused message leaves all members as
    // they were.
    if (fieldMask & FieldLocation)
        location = stream.Read8();
    if (fieldMask & FieldProgram)
    {
        const uint8_t byte = stream.Read8();
        if (program != nullptr)
            *program = byte;
    }
    if (fieldMask & FieldByte04)
        byte04 = stream.Read8();
    if (fieldMask & FieldExtra)
        extra = stream.Read8();
    if (fieldMask & FieldBlock)
        for (uint8_t& byte : block)
            byte = stream.Read8();

    // Each data message read overwrites what the previous one left in this shared buffer.
    uint8_t* buffer = CProgDumpBase::GetDataBuffer();
    if (header.sevenBit)
        ReadPackedData(stream, buffer, count, layout);
    else
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = stream.Read8();
    // length is the unpacked count, not the number of bytes taken from the frame.
    data = buffer;
    length = unpacked;
    ReadTrailer(stream);
    return EndPos(stream);
}

} // namespace Kivra::Protocol::ProgDump
