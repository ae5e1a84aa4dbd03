#pragma once

#include "kivra/port/CMsgHeader.h"

#include <cstdint>

namespace Kivra
{
class CBitStreamI;
class CBitStreamO;
} // namespace Kivra

namespace Kivra::Port
{

class CPortBase;

// Base of a protocol: it sits in the port slot of its id, decodes the messages
// addressed to it in Parse and calls one handler per message class. It does
// not attach or detach itself; a protocol must be detached before it dies.
class CProtocolBase
{
public:
    // The port is not owned and may be null (then nothing is written or sent).
    CProtocolBase(CPortBase* port, uint32_t version) : m_version(version), m_port(port) {}
    virtual ~CProtocolBase() = default;
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;

    // An asynchronous send of this protocol has finished.
    virtual void OnSent(int sendId);
    // Stream positioned after the header bytes; header of the same frame.
    virtual void Parse(CBitStreamI& stream, const CMsgHeader& header) = 0;
    // The protocol id and port slot, 0 to 15.
    virtual int GetId() const = 0;

    uint32_t GetVersion() const { return m_version; }
    CPortBase* GetPort() const { return m_port; }

    void ReadTrailer(CBitStreamI& stream);
    void WriteTrailer(CBitStreamO& stream);
    void GetHeader(CBitStreamI& stream, int msgId, CMsgHeader* header);
    void WriteHeader(CBitStreamO& stream, int msgId, bool* sevenBit);
    // Sends one complete frame asynchronously with this protocol as context;
    // returns the port's send id, or -1 without a port.
    int Transmit(CBitStreamO& stream);

private:
    uint32_t m_version;
    CPortBase* m_port;
};

} // namespace Kivra::Port
