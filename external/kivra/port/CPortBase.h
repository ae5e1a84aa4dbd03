#pragma once

#include "kivra/port/CMsgHeader.h"
#include "kivra/port/EPortError.h"

#include <array>
#include <chrono>
#include <optional>

namespace Kivra
{
class CBitStreamI;
class CBitStreamO;
} // namespace Kivra

namespace Kivra::Port
{

class CProtocolBase;

// Carrier of protocol messages over one transport, with 16 protocol slots
// addressed by protocol id. An empty slot holds the placeholder protocol.
class CPortBase
{
public:
    static constexpr int SlotCount = 16;

    CPortBase();
    virtual ~CPortBase() = default;
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;

    // Puts the protocol into the slot of its id, replacing whatever was there.
    // A protocol whose id is outside 0 to 15 is not attached.
    virtual void Attach(CProtocolBase* protocol);
    // Empties the slot of the protocol's id, whoever holds it.
    virtual void Detach(CProtocolBase* protocol);

    // Checks one received message and dispatches it.
    virtual EPortError Receive(CBitStreamI& stream) = 0;
    // The beginning of a message whose end the transport could not take in:
    // checked as far as it goes and dispatched with its header marked cut
    // short.
    virtual EPortError ReceiveCutShort(CBitStreamI& stream) = 0;
    // Receive and ReceiveCutShort for a message that the transport took in
    // at `received`: while it is dispatched, GetReceiveTime tells its
    // handler when that was.
    EPortError ReceiveAt(CBitStreamI& stream, std::chrono::steady_clock::time_point received);
    EPortError ReceiveCutShortAt(CBitStreamI& stream,
                                 std::chrono::steady_clock::time_point received);
    // When the message being dispatched was taken in; empty outside
    // ReceiveAt, for a transport that does not tell.
    std::optional<std::chrono::steady_clock::time_point> GetReceiveTime() const
    {
        return m_receiveTime;
    }
    // Send the bytes from the stream's buffer start up to its position.
    virtual int Send(CProtocolBase* protocol, CBitStreamO& stream) = 0;
    // Returns a send id; the port calls OnSent on the context when the send has
    // finished, as long as the context is still attached.
    virtual int SendAsync(CProtocolBase* context, CBitStreamO& stream) = 0;

    virtual int GetHeaderSize() const = 0;
    virtual int GetTrailerSize() const = 0;
    virtual const char* GetErrorText(EPortError code) const = 0;

    virtual void GetHeader(CProtocolBase* protocol, CBitStreamI& stream, int msgId,
                           CMsgHeader* header) = 0;
    virtual void WriteHeader(CProtocolBase* protocol, CBitStreamO& stream, int msgId,
                             bool* sevenBit) = 0;
    virtual void ReadTrailer(CProtocolBase* protocol, CBitStreamI& stream) = 0;
    virtual void WriteTrailer(CProtocolBase* protocol, CBitStreamO& stream) = 0;

    bool IsAttached(const CProtocolBase* protocol) const;

protected:
    std::array<CProtocolBase*, SlotCount> m_slots;
    // Header of the last message that passed every check of Receive.
    CMsgHeader m_lastHeader;

private:
    EPortError Dispatch(EPortError (CPortBase::*receive)(CBitStreamI&), CBitStreamI& stream,
                        std::chrono::steady_clock::time_point received);

    std::optional<std::chrono::steady_clock::time_point> m_receiveTime;
};

} // namespace Kivra::Port
