#include "queue/CQueueEntryBase.h"

namespace Queue
{
int CQueueEntryBase::OnData(const ProgramData*)
{
    return OK;
}
} // namespace Queue
