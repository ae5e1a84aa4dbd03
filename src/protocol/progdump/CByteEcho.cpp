/*
 * Keeps the run of own answers in m_Run, which any foreign answer empties.
 */
#include "protocol/progdump/CByteEcho.h"

namespace Protocol::ProgDump
{
void CByteEcho::Taken(bool own, std::uint8_t value)
{
    if (!own)
    {
        m_Run.reset();
        return;
    }
    // Own 3 then own 5 earns trust; own 3 twice does not.
    if (m_Run && *m_Run != value && !m_Dropped)
        m_Trusted = true;
    m_Run = value;
}

void CByteEcho::TimedOut()
{
    if (!m_IgnoredWell)
        return;
    m_Trusted = false;
    m_Dropped = true;
}
} // namespace Protocol::ProgDump
