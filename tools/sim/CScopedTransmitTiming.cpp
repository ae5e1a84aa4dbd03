/*
 * Swaps the request timing shared by every CTransmitBase for the given values, and restores the
 * saved ones on destruction.
 */
#include "CScopedTransmitTiming.h"

#include "protocol/CTransmitBase.h"

namespace TestSupport
{
CScopedTransmitTiming::CScopedTransmitTiming(int pauseMilliseconds, int replyTimeoutMilliseconds)
    : m_SavedPause(CTransmitBase::s_Timing.pauseMilliseconds),
      m_SavedTimeout(CTransmitBase::s_Timing.replyTimeoutMilliseconds)
{
    CTransmitBase::s_Timing = {pauseMilliseconds, replyTimeoutMilliseconds};
}

CScopedTransmitTiming::~CScopedTransmitTiming()
{
    // Nested instances restore correctly only when destroyed in reverse order of creation.
    CTransmitBase::s_Timing = {m_SavedPause, m_SavedTimeout};
}
} // namespace TestSupport
