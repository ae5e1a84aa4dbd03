#pragma once

#include "kivra/port/CProtocolBase.h"

namespace Kivra::Port
{

// The placeholder that every empty port slot holds: ignores every message.
class CProtocolDummy : public CProtocolBase
{
public:
    // The one instance, created on first use so that ports built during static
    // initialisation find it, and alive until the program ends.
    static CProtocolDummy& Instance();

    void Parse(CBitStreamI& stream, const CMsgHeader& header) override;
    int GetId() const override { return 0; }

private:
    CProtocolDummy() : CProtocolBase(nullptr, 0) {}
};

} // namespace Kivra::Port
