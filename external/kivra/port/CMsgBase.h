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

class CProtocolBase;

// Base of every message: it writes itself into a stream and reads itself from
// one, header and trailer included, through the protocol it belongs to.
class CMsgBase
{
public:
    explicit CMsgBase(CProtocolBase* owner) : m_owner(owner) {}
    virtual ~CMsgBase() = default;

    // Writes the whole frame; returns the stream position in bytes (the frame
    // length when written from position 0), or -1 without writing anything
    // when the frame would not fit the stream's size.
    virtual int Write(CBitStreamO& stream) = 0;
    // Reads the fields and the trailer from a stream positioned after the
    // header; returns the stream position in bytes, or -1 when the payload is
    // too short for the fields (then the stream is left where it was and the
    // message must not be used).
    virtual int Read(CBitStreamI& stream) = 0;

    CProtocolBase* GetOwner() const { return m_owner; }

protected:
    void ReadTrailer(CBitStreamI& stream);
    void WriteTrailer(CBitStreamO& stream);
    void GetHeader(CBitStreamI& stream, int msgId, CMsgHeader* header);
    void WriteHeader(CBitStreamO& stream, int msgId, bool* sevenBit);

    // Payload bytes that may be read from the stream's position: the header's
    // payload length, but never into the trailer (which a message cut short
    // does not have) or past the stream's end.
    uint32_t PayloadAvailable(const CBitStreamI& stream, const CMsgHeader& header) const;
    // Whether a whole frame with the given payload fits the stream from its position.
    bool FrameFits(const CBitStreamO& stream, uint64_t payloadLength) const;

    // The stream position in whole bytes: what Read and Write return.
    static int EndPos(const CBitStreamI& stream);
    static int EndPos(const CBitStreamO& stream);

private:
    CProtocolBase* m_owner;
};

} // namespace Kivra::Port
