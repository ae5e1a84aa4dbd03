/*
 * Sends a checked program through the handler's SendPerfFile, with its extra value, bank and slot.
 */
#include "queue/CPerfDownload.h"

#include "protocol/progdump/CProgDump.h"

namespace Queue
{
TransferStatus CPerfDownload::SendData(const unsigned char* data, int length, int extra, int bank,
                                       int program)
{
    return m_handler->SendPerfFile(data, length, extra, bank, program);
}
} // namespace Queue
