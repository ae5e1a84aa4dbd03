/*
 * The default OnData ignores any data and lets the transfer go on.
 */
#include "queue/CQueueEntryBase.h"

namespace Queue
{
int CQueueEntryBase::OnData(const Protocol::ProgDump::ProgramData*)
{
    return OK;
}
} // namespace Queue
