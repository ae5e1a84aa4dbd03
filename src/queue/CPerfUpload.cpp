/*
 * Asks for a kit program; Requested maps the status to a result.
 */
#include "queue/CPerfUpload.h"

#include "protocol/progdump/CProgDump.h"

namespace Queue
{
int CPerfUpload::Run()
{
    return Requested(m_handler->RequestPerfFile(m_bank, m_program));
}
} // namespace Queue
