/*
 * Carries out the field kinds for the three passes over a message's field list. The writer puts
 * each field on the stream in the chosen form. The reader takes fields only while its budget of
 * payload bytes lasts, and it rewinds the stream on the first shortfall. The counter adds up the
 * bytes the writer would put, so that CFieldMsg can check that the frame fits before anything is
 * written.
 */
#include "kivra/protocol/MsgFields.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/protocol/PackedFields.h"
#include "kivra/protocol/PackedProgramData.h"

namespace Kivra::Protocol
{

using Ctrl::Field16Size;
using Ctrl::Field32Size;

void CFieldWriter::Put(uint8_t byte)
{
    m_stream.Write8(byte);
}

void CFieldWriter::Word16(uint16_t value)
{
    Ctrl::WriteField16(m_stream, value, m_sevenBit);
}

void CFieldWriter::Word32(uint32_t value)
{
    Ctrl::WriteField32(m_stream, value, m_sevenBit);
}

void CFieldWriter::Value7(uint8_t value)
{
    // A seven-bit value needs no fill bits, so it takes exactly one MIDI byte.
    if (m_sevenBit)
        Ctrl::WritePackedBits(m_stream, value, 7);
    else
        m_stream.Write8(value);
}

void CFieldWriter::ProgramData(const uint8_t* data, uint32_t length, uint32_t, bool,
                               ProgDump::EDataLayout layout, const uint8_t*, uint32_t)
{
    // The counter's PackedLength must agree with what WritePackedData puts here, or the fit check
    // before writing is wrong.
    if (m_sevenBit)
        ProgDump::WritePackedData(m_stream, data, length, layout);
    else
        for (uint32_t i = 0; i < length; ++i)
            m_stream.Write8(data[i]);
}

CFieldReader::CFieldReader(CBitStreamI& stream, bool sevenBit, uint32_t available, bool cutShort)
    : m_stream(stream), m_sevenBit(sevenBit), m_start(stream.GetPos()), m_left(available),
      m_cutShort(cutShort)
{
}

// Charges bytes against the rest of the payload; after one failure every later field fails too, so
// nothing is read past a shortfall. Example: with 2 bytes left, a raw Word32 needs 4 and fails.
bool CFieldReader::Take(uint32_t bytes)
{
    if (m_failed || bytes > m_left)
    {
        Fail();
        return false;
    }
    m_left -= bytes;
    return true;
}

void CFieldReader::Fail()
{
    // Only the first failure rewinds, back to the position at construction.
    if (!m_failed)
        m_stream.SetPos(m_start);
    m_failed = true;
}

uint8_t CFieldReader::Get()
{
    return m_stream.Read8();
}

void CFieldReader::Word16(uint16_t& value)
{
    // The budget counts MIDI bytes: 3 for a packed 16-bit field, 2 raw.
    if (Take(Field16Size(m_sevenBit)))
        value = Ctrl::ReadField16(m_stream, m_sevenBit);
}

void CFieldReader::Word32(uint32_t& value)
{
    if (Take(Field32Size(m_sevenBit)))
        value = Ctrl::ReadField32(m_stream, m_sevenBit);
}

void CFieldReader::Value7(uint8_t& value)
{
    // One byte is charged in either form.
    if (Take(1))
        value = static_cast<uint8_t>(m_sevenBit ? Ctrl::ReadPackedBits(m_stream, 7) : Get());
}

void CFieldReader::ProgramData(const uint8_t*& data, uint32_t& length, uint32_t& announced,
                               bool& cutShort, ProgDump::EDataLayout layout, uint8_t* buffer,
                               uint32_t capacity)
{
    // The program bytes take the rest of the payload.
    const uint32_t count = m_left;
    // Taking the whole remainder can fail only after an earlier failure; without a buffer the read
    // fails even when no bytes are left. After this, any later field that needs a byte fails, so
    // program data must come last.
    if (buffer == nullptr || !Take(count))
        return Fail();
    // Received data never runs past its buffer, and a receiver that copies
    // length bytes from data is always safe: what is not kept is passed over
    // unread, and the message tells only how many bytes there were.
    data = buffer;
    length = 0;
    if (m_cutShort)
    {
        // The program goes on past what arrived: only a lower bound of its
        // size is known.
        cutShort = true;
        // Example: 16 packed MIDI bytes carry 112 data bits, announced as 14 whole program bytes;
        // raw bytes count one for one.
        announced = m_sevenBit ? static_cast<uint32_t>(uint64_t{count} * 7 / 8) : count;
        m_stream.SetPos(m_stream.GetPos() + count * 8);
        return;
    }
    uint32_t unpacked = count;
    // A legacy count with count mod 8 = 7 fails the whole message.
    if (m_sevenBit && !ProgDump::UnpackedLength(count, layout, unpacked))
        return Fail();
    announced = unpacked;
    // Too large for the buffer: announced keeps the real size, length stays 0, and the bytes are
    // skipped so that the trailer can still be read.
    if (unpacked > capacity)
    {
        m_stream.SetPos(m_stream.GetPos() + count * 8);
        return;
    }
    // In the raw form unpacked equals count, so both branches write at most capacity bytes.
    if (m_sevenBit)
        ProgDump::ReadPackedData(m_stream, buffer, count, layout);
    else
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = Get();
    length = unpacked;
}

void CFieldCounter::Word16(uint16_t)
{
    m_size += Field16Size(m_sevenBit);
}

void CFieldCounter::Word32(uint32_t)
{
    m_size += Field32Size(m_sevenBit);
}

void CFieldCounter::Value7(uint8_t)
{
    m_size += 1;
}

void CFieldCounter::ProgramData(const uint8_t* data, uint32_t length, uint32_t, bool,
                                ProgDump::EDataLayout layout, const uint8_t*, uint32_t)
{
    // Computed in 64 bits; 7 program bytes take 8 MIDI bytes in either layout, and 8 bytes take 10
    // padded or 9 legacy.
    m_size += m_sevenBit ? ProgDump::PackedLength(length, layout) : length;
    // Data is required only for a non-zero length, so an empty program with null data still counts
    // as writable.
    if (length > 0 && data == nullptr)
        m_writable = false;
}

} // namespace Kivra::Protocol
