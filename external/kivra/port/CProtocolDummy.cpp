/*
 * Provides the one placeholder protocol, with id 0 and no port.
 */
#include "kivra/port/CProtocolDummy.h"

namespace Kivra::Port
{

CProtocolDummy& CProtocolDummy::Instance()
{
    static CProtocolDummy dummy;
    return dummy;
}

void CProtocolDummy::Parse(CBitStreamI&, const CMsgHeader&) {}

} // namespace Kivra::Port
