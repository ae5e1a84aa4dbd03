#pragma once

#include "protocol/CTransmitBase.h"
#include "protocol/ICtrl.h"

#include "kivra/protocol/ctrl/CCtrlBase.h"

#include <cstdint>
#include <optional>

namespace Kivra::Port
{
class CPortBase;
}

namespace Protocol
{
// Runs the handshake over the control protocol: the version query, then
// the protocol-list query, one reply at a time. A time-out is
// reported but the handler keeps waiting, so a late reply still continues.
class CCtrl : public Kivra::Protocol::Ctrl::CCtrlBase, public CTransmitBase
{
public:
    // Attaches itself to the port's control-protocol slot until destroyed.
    CCtrl(Kivra::Port::CPortBase* port, ICtrl* listener,
          const TransmitTiming& timing = TransmitTiming());
    ~CCtrl() override;

    // Sends the version query (CQryVersionSpec, selector 0).
    void StartHandshake();

    // The instrument's version, once its version reply came; 0xFFFF when
    // the reply carried no values.
    std::optional<std::uint32_t> GetInstrumentVersion() const;

    // Valid once the handshake is complete.
    bool IsProgDumpPresent() const { return m_ProgDumpPresent; }
    std::int32_t GetProgDumpVersion() const { return m_ProgDumpVersion; }

    void OnReqSetSerial(const Kivra::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(const Kivra::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnReqBoot(const Kivra::Protocol::Ctrl::CReqBoot&) override {}
    void OnReqReboot(const Kivra::Protocol::Ctrl::CReqReboot&) override {}
    void OnQryProtocol(const Kivra::Protocol::Ctrl::CQryProtocol&) override {}
    void OnQryVersion(const Kivra::Protocol::Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(const Kivra::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Kivra::Protocol::Ctrl::CRpyVersionSpec& reply) override;
    void OnRpyProtocol(const Kivra::Protocol::Ctrl::CRpyProtocol& reply) override;
    void OnRpyVersion(const Kivra::Protocol::Ctrl::CRpyVersion&) override {}

    void OnTimeout() override;

protected:
    int DoTransmit(Kivra::CBitStreamO& stream) override;

private:
    enum State : std::int32_t
    {
        Idle = 0,
        AwaitVersionSpec = 1,
        AwaitProtocolList = 2
    };

    ICtrl* m_Listener;
    State m_State = Idle;
    // -1 until the CRpyVersionSpec reply; 0xFFFF when it carried no values.
    // The listener hears it when the handshake completes.
    std::int32_t m_InstrumentVersion = -1;
    bool m_ProgDumpPresent = false;
    std::int32_t m_ProgDumpVersion = -1;
};
} // namespace Protocol
