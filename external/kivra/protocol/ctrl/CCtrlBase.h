#pragma once

#include "kivra/port/CProtocolBase.h"

namespace Kivra::Protocol::Ctrl
{

class CReqSetSerial;
class CQryVersionSpec;
class CReqBoot;
class CReqReboot;
class CQryProtocol;
class CQryVersion;
class CAckSetSerial;
class CRpyVersionSpec;
class CRpyProtocol;
class CRpyVersion;

// The control protocol (id 7, version 0): decodes each received control
// message and calls its handler. A message lives only for the handler call.
class CCtrlBase : public Port::CProtocolBase
{
public:
    static constexpr int ProtocolId = 7;
    static constexpr uint32_t ProtocolVersion = 0;

    // Does not attach itself to the port.
    explicit CCtrlBase(Port::CPortBase* port) : CProtocolBase(port, ProtocolVersion) {}

    void Parse(CBitStreamI& stream, const Port::CMsgHeader& header) override;
    int GetId() const override { return ProtocolId; }

    virtual void OnReqSetSerial(const CReqSetSerial& msg) = 0;
    virtual void OnQryVersionSpec(const CQryVersionSpec& msg) = 0;
    virtual void OnReqBoot(const CReqBoot& msg) = 0;
    virtual void OnReqReboot(const CReqReboot& msg) = 0;
    virtual void OnQryProtocol(const CQryProtocol& msg) = 0;
    virtual void OnQryVersion(const CQryVersion& msg) = 0;
    virtual void OnAckSetSerial(const CAckSetSerial& msg) = 0;
    virtual void OnRpyVersionSpec(const CRpyVersionSpec& msg) = 0;
    virtual void OnRpyProtocol(const CRpyProtocol& msg) = 0;
    virtual void OnRpyVersion(const CRpyVersion& msg) = 0;
};

} // namespace Kivra::Protocol::Ctrl
