/*
 * Helpers for derived messages' Read and Write: header and trailer work goes to the owning
 * protocol, and two checks measure a stream against the port's framing sizes. m_owner is used
 * without a check, so each message needs an owner.
 */
#include "kivra/port/CMsgBase.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CPortBase.h"
#include "kivra/port/CProtocolBase.h"

#include <algorithm>

namespace Kivra::Port
{

void CMsgBase::ReadTrailer(CBitStreamI& stream)
{
    m_owner->ReadTrailer(stream);
}

void CMsgBase::WriteTrailer(CBitStreamO& stream)
{
    m_owner->WriteTrailer(stream);
}

void CMsgBase::GetHeader(CBitStreamI& stream, int msgId, CMsgHeader* header)
{
    m_owner->GetHeader(stream, msgId, header);
}

void CMsgBase::WriteHeader(CBitStreamO& stream, int msgId, bool* sevenBit)
{
    m_owner->WriteHeader(stream, msgId, sevenBit);
}

uint32_t CMsgBase::PayloadAvailable(const CBitStreamI& stream, const CMsgHeader& header) const
{
    const CPortBase* port = m_owner->GetPort();
    // A message cut short ends where it stops: no trailer came.
    const uint64_t trailer =
        port != nullptr && !header.cutShort ? static_cast<uint64_t>(port->GetTrailerSize()) : 0;
    const uint64_t size = stream.GetSize() / 8;
    const uint64_t pos = (uint64_t{stream.GetPos()} + 7) / 8;
    // Both sides are whole bytes, with the position rounded up. Size 100, position 6 and trailer 2
    // leave 92, so a header claiming 120 yields 92; a stream already inside its trailer yields 0.
    const uint64_t left = size > pos + trailer ? size - pos - trailer : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(header.payloadLength, left));
}

bool CMsgBase::FrameFits(const CBitStreamO& stream, uint64_t payloadLength) const
{
    const CPortBase* port = m_owner->GetPort();
    const uint64_t framing =
        port != nullptr ? static_cast<uint64_t>(port->GetHeaderSize() + port->GetTrailerSize()) : 0;
    // The check is in bits, and no port means no framing; from position 0, a header of 6, a
    // trailer of 2 and a payload of 10 need 144 bits.
    return uint64_t{stream.GetPos()} + (framing + payloadLength) * 8 <= stream.GetSize();
}

int CMsgBase::EndPos(const CBitStreamI& stream)
{
    // Truncates, so a partly passed last byte is not counted.
    return static_cast<int>(stream.GetPos() / 8);
}

int CMsgBase::EndPos(const CBitStreamO& stream)
{
    return static_cast<int>(stream.GetPos() / 8);
}

} // namespace Kivra::Port
