/*
 * Asks the handler for a drum program; Requested maps the status to a result.
 */
#include "queue/CPatchUpload.h"

#include "protocol/progdump/CProgDump.h"

namespace Queue
{
int CPatchUpload::Run()
{
    return Requested(m_handler->RequestPatchFile(m_bank, m_program));
}
} // namespace Queue
