#pragma once

#include "kivra/protocol/CFieldMsg.h"

#include <array>
#include <cstdint>

namespace Kivra::Protocol::Ctrl
{

// The messages of the control protocol. Each lists its fields once, in
// Fields, for writing, reading and the payload size (CFieldMsg). A sender
// fills the public members after construction; a received message lives for
// one handler call. Read returns -1 and reaches no handler when the payload
// is shorter than the message's fields.

// Host asks for the version (id 0, no payload).
class CQryVersion : public CFieldMsg<CQryVersion>
{
public:
    static constexpr int Id = 0;
    explicit CQryVersion(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive&) {}
};

// The instrument's version reply (id 1). The fields' meanings are the
// instrument's; fields 4 and 5 travel as single bytes.
class CRpyVersion : public CFieldMsg<CRpyVersion>
{
public:
    static constexpr int Id = 1;
    explicit CRpyVersion(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar)
    {
        ar.DataByte(field1);
        ar.DataByte(field2);
        ar.Word16(field3);
        ar.DataByte(field4);
        ar.DataByte(field5);
        ar.Word16(field6);
        ar.Word16(field7);
        ar.Word32(field8);
    }

    // Eight values of the instrument's own, in frame order; the program reads
    // none of them (the version it needs comes with the version-spec reply).
    uint8_t field1 = 0;
    uint8_t field2 = 0;
    uint16_t field3 = 0;
    uint32_t field4 = 0;
    uint32_t field5 = 1;
    uint16_t field6 = 0;
    uint16_t field7 = 0;
    uint32_t field8 = 0;
};

// Host asks for the list of protocols (id 2, no payload).
class CQryProtocol : public CFieldMsg<CQryProtocol>
{
public:
    static constexpr int Id = 2;
    explicit CQryProtocol(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive&) {}
};

// The protocols the instrument speaks (id 3): a count, then pairs of protocol
// index and version.
class CRpyProtocol : public CFieldMsg<CRpyProtocol>
{
public:
    static constexpr int Id = 3;
    static constexpr uint32_t IndexCount = 16;
    explicit CRpyProtocol(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    // Written: one pair per listed index, in ascending index order. Read: the
    // pairs as they come; a pair whose index is above 15 is dropped and a
    // later pair for an index overrides an earlier one.
    template <class Archive> void Fields(Archive& ar)
    {
        uint8_t count = Archive::Reads ? 0 : ListedCount();
        ar.Byte(count);
        if constexpr (Archive::Reads)
            present.fill(0);
        for (uint32_t i = 0; i < count; ++i)
        {
            Pair pair = Archive::Reads ? Pair{} : Listed(i);
            ar.Byte(pair.index);
            ar.Byte(pair.version);
            if constexpr (Archive::Reads)
                Keep(pair);
        }
    }

    // Nonzero when the reply listed the index; 0 for an index above 15.
    uint8_t IsPresent(uint32_t index) const;
    // The version listed for the index; 0 when not listed or above 15.
    uint32_t GetVersion(uint32_t index) const;

    std::array<uint8_t, IndexCount> present{};
    std::array<uint32_t, IndexCount> version{};

private:
    struct Pair
    {
        uint8_t index = 0;
        uint8_t version = 0;
    };

    uint8_t ListedCount() const;
    // The pair of the n-th listed index, counted from 0 in ascending order.
    Pair Listed(uint32_t n) const;
    void Keep(const Pair& pair);
};

// Host asks the instrument to reboot (id 4); the value travels masked to 7 bits.
class CReqReboot : public CFieldMsg<CReqReboot>
{
public:
    static constexpr int Id = 4;
    explicit CReqReboot(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.Byte(value, 0x7F); }

    uint32_t value = 0;
};

// Host asks the instrument to boot (id 5).
class CReqBoot : public CFieldMsg<CReqBoot>
{
public:
    static constexpr int Id = 5;
    explicit CReqBoot(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.Word32(value); }

    uint32_t value = 0;
};

// Host asks for the version values under one selector (id 6).
class CQryVersionSpec : public CFieldMsg<CQryVersionSpec>
{
public:
    static constexpr int Id = 6;
    explicit CQryVersionSpec(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.Byte(selector); }

    uint32_t selector = 0;
};

// The instrument's version values for a selector (id 7). Selector 3, the default,
// means the reply carries no values.
class CRpyVersionSpec : public CFieldMsg<CRpyVersionSpec>
{
public:
    static constexpr int Id = 7;
    explicit CRpyVersionSpec(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar)
    {
        ar.Byte(selector);
        ar.Word16(value1);
        ar.Word16(value2);
    }

    uint32_t GetSpec() const { return selector; }
    uint16_t GetValue1() const { return value1; }
    uint16_t GetValue2() const { return value2; }

    uint32_t selector = 3;
    uint16_t value1 = 0xFFFF;
    uint16_t value2 = 0xFFFF;
};

// Host sets the instrument's serial number (id 8).
class CReqSetSerial : public CFieldMsg<CReqSetSerial>
{
public:
    static constexpr int Id = 8;
    explicit CReqSetSerial(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.Word32(serial); }

    uint32_t serial = 0;
};

// The instrument acknowledges a serial number (id 9).
class CAckSetSerial : public CFieldMsg<CAckSetSerial>
{
public:
    static constexpr int Id = 9;
    explicit CAckSetSerial(Port::CProtocolBase* owner) : CFieldMsg(owner) {}

    template <class Archive> void Fields(Archive& ar) { ar.Byte(status); }

    uint32_t status = 0;
};

} // namespace Kivra::Protocol::Ctrl
