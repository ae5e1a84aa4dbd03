/*
 * Drum send step: CDownloadBase's Run calls SendData, which here goes to the handler's
 * SendPatchFile.
 */
#pragma once

#include "queue/CDownloadBase.h"

namespace Queue
{
// Sends one drum program.
class CPatchDownload : public CDownloadBase
{
public:
    using CDownloadBase::CDownloadBase;

protected:
    TransferStatus SendData(const unsigned char* data, int length, int extra, int bank,
                            int program) override;
};
} // namespace Queue
