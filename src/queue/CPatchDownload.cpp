/*
 * Sends a drum program by handing its checked data, extra value, bank and slot to SendPatchFile.
 */
#include "queue/CPatchDownload.h"

#include "protocol/progdump/CProgDump.h"

namespace Queue
{
TransferStatus CPatchDownload::SendData(const unsigned char* data, int length, int extra, int bank,
                                        int program)
{
    return m_handler->SendPatchFile(data, length, extra, bank, program);
}
} // namespace Queue
