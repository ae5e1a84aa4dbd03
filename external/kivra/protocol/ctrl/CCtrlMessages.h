#pragma once

#include "kivra/port/CMsgBase.h"

#include <array>
#include <cstdint>

namespace Kivra::Protocol::Ctrl
{

// The messages of the control protocol. A sender fills the public members
// after construction; a received message lives for one handler call.
// Read returns -1 and reaches no handler when the payload is shorter than the
// message's fields.

// Host asks for the version (id 0, no payload).
class CQryVersion : public Port::CMsgBase
{
public:
    static constexpr int Id = 0;
    explicit CQryVersion(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;
};

// The instrument's version reply (id 1). The fields' meanings are the
// instrument's; fields 4 and 5 travel as single bytes.
class CRpyVersion : public Port::CMsgBase
{
public:
    static constexpr int Id = 1;
    explicit CRpyVersion(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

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
class CQryProtocol : public Port::CMsgBase
{
public:
    static constexpr int Id = 2;
    explicit CQryProtocol(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;
};

// The protocols the instrument speaks (id 3): a count, then pairs of protocol
// index and version, written in ascending index order.
class CRpyProtocol : public Port::CMsgBase
{
public:
    static constexpr int Id = 3;
    static constexpr uint32_t IndexCount = 16;
    explicit CRpyProtocol(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    // Nonzero when the reply listed the index; 0 for an index above 15.
    uint8_t IsPresent(uint32_t index) const;
    // The version listed for the index; 0 when not listed or above 15.
    uint32_t GetVersion(uint32_t index) const;

    std::array<uint8_t, IndexCount> present{};
    std::array<uint32_t, IndexCount> version{};
};

// Host asks the instrument to reboot (id 4); the value travels masked to 7 bits.
class CReqReboot : public Port::CMsgBase
{
public:
    static constexpr int Id = 4;
    explicit CReqReboot(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t value = 0;
};

// Host asks the instrument to boot (id 5).
class CReqBoot : public Port::CMsgBase
{
public:
    static constexpr int Id = 5;
    explicit CReqBoot(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t value = 0;
};

// Host asks for the version values under one selector (id 6).
class CQryVersionSpec : public Port::CMsgBase
{
public:
    static constexpr int Id = 6;
    explicit CQryVersionSpec(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t selector = 0;
};

// The instrument's version values for a selector (id 7). Selector 3, the default,
// means the reply carries no values.
class CRpyVersionSpec : public Port::CMsgBase
{
public:
    static constexpr int Id = 7;
    explicit CRpyVersionSpec(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t GetSpec() const { return selector; }
    uint16_t GetValue1() const { return value1; }
    uint16_t GetValue2() const { return value2; }

    uint32_t selector = 3;
    uint16_t value1 = 0xFFFF;
    uint16_t value2 = 0xFFFF;
};

// Host sets the instrument's serial number (id 8).
class CReqSetSerial : public Port::CMsgBase
{
public:
    static constexpr int Id = 8;
    explicit CReqSetSerial(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t serial = 0;
};

// The instrument acknowledges a serial number (id 9).
class CAckSetSerial : public Port::CMsgBase
{
public:
    static constexpr int Id = 9;
    explicit CAckSetSerial(Port::CProtocolBase* owner) : CMsgBase(owner) {}
    int Write(CBitStreamO& stream) override;
    int Read(CBitStreamI& stream) override;

    uint32_t status = 0;
};

} // namespace Kivra::Protocol::Ctrl
