/*
 * One shared listener that answers every progress report with 0.
 */
#include "queue/CDummy.h"

namespace Queue
{
int CDummy::OnProgress(double)
{
    return 0;
}

CDummy& CDummy::Instance()
{
    static CDummy dummy;
    return dummy;
}
} // namespace Queue
