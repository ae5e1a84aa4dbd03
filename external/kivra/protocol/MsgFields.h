#pragma once

#include <cstdint>

namespace Kivra
{
class CBitStreamI;
class CBitStreamO;
} // namespace Kivra

namespace Kivra::Protocol::ProgDump
{
enum class EDataLayout;
} // namespace Kivra::Protocol::ProgDump

namespace Kivra::Protocol
{

// The three passes over a message's field list (see CFieldMsg): writing,
// reading and counting the payload bytes. A message lists its fields as calls
// of the field kinds below; how each kind travels in the seven-bit form and in
// the raw form is settled here once, for every message:
//
//   Byte(v, mask)   one byte: written as its low byte ANDed with mask, read whole
//   DataByte(v)     one byte: written masked to seven bits in the seven-bit form,
//                   read whole
//   Word16(v)       seven-bit form: 16 bits and 5 fill bits in 3 data bytes;
//                   raw form: 2 bytes big-endian
//   Word32(v)       seven-bit form: 32 bits and 3 fill bits in 5 data bytes;
//                   raw form: 4 bytes big-endian
//   Value7(v)       seven-bit form: the low seven bits in one data byte, both
//                   ways; raw form: one plain byte
//   ProgramData(data, length, announced, cutShort, layout, buffer, capacity)
//                   program bytes filling the rest of the payload, packed in
//                   the given layout in the seven-bit form, plain in the raw
//                   form; written from data (length bytes); read into buffer
//                   when they fit its capacity, and announced and cutShort
//                   set from what arrived
//
// Reads is true for the reading pass only, for the one list whose wire form is
// not its members' (the protocol-list reply).

class CFieldWriter
{
public:
    static constexpr bool Reads = false;

    CFieldWriter(CBitStreamO& stream, bool sevenBit) : m_stream(stream), m_sevenBit(sevenBit) {}

    template <class T> void Byte(const T& value, uint8_t mask = 0xFF)
    {
        Put(static_cast<uint8_t>(static_cast<uint8_t>(value) & mask));
    }
    template <class T> void DataByte(const T& value) { Byte(value, m_sevenBit ? 0x7F : 0xFF); }
    void Word16(uint16_t value);
    void Word32(uint32_t value);
    void Value7(uint8_t value);
    void ProgramData(const uint8_t* data, uint32_t length, uint32_t announced, bool cutShort,
                     ProgDump::EDataLayout layout, const uint8_t* buffer, uint32_t capacity);

private:
    void Put(uint8_t byte);

    CBitStreamO& m_stream;
    bool m_sevenBit;
};

// Reads no field past the payload bytes it is given. When a field does not
// fit them, or there is program data but no buffer, reading stops, the
// stream goes back to where reading began and Failed says so; the fields read
// until then are left in the message, which must not be used.
//
// Received program data always points at the buffer, and its length is the
// number of bytes kept there; announced is the number the message carried.
// Program bytes that do not fit the buffer are passed over and none is kept.
// Those of a message cut short are passed over too: the message is marked
// so, and announced counts only the program bytes that arrived.
class CFieldReader
{
public:
    static constexpr bool Reads = true;

    CFieldReader(CBitStreamI& stream, bool sevenBit, uint32_t available, bool cutShort = false);

    template <class T> void Byte(T& value, uint8_t = 0xFF)
    {
        if (Take(1))
            value = Get();
    }
    template <class T> void DataByte(T& value) { Byte(value); }
    void Word16(uint16_t& value);
    void Word32(uint32_t& value);
    void Value7(uint8_t& value);
    void ProgramData(const uint8_t*& data, uint32_t& length, uint32_t& announced, bool& cutShort,
                     ProgDump::EDataLayout layout, uint8_t* buffer, uint32_t capacity);

    bool Failed() const { return m_failed; }

private:
    bool Take(uint32_t bytes);
    void Fail();
    uint8_t Get();

    CBitStreamI& m_stream;
    bool m_sevenBit;
    uint32_t m_start;
    uint32_t m_left;
    bool m_cutShort;
    bool m_failed = false;
};

class CFieldCounter
{
public:
    static constexpr bool Reads = false;

    explicit CFieldCounter(bool sevenBit) : m_sevenBit(sevenBit) {}

    template <class T> void Byte(const T&, uint8_t = 0xFF) { m_size += 1; }
    template <class T> void DataByte(const T&) { m_size += 1; }
    void Word16(uint16_t value);
    void Word32(uint32_t value);
    void Value7(uint8_t value);
    void ProgramData(const uint8_t* data, uint32_t length, uint32_t announced, bool cutShort,
                     ProgDump::EDataLayout layout, const uint8_t* buffer, uint32_t capacity);

    // Payload bytes of the fields counted so far.
    uint64_t Size() const { return m_size; }
    // False when the fields cannot be written: program bytes without data.
    bool Writable() const { return m_writable; }

private:
    bool m_sevenBit;
    uint64_t m_size = 0;
    bool m_writable = true;
};

} // namespace Kivra::Protocol
