#pragma once

#include "queue/CUploadBase.h"

namespace Queue
{
// Gets one drum program.
class CPatchUpload : public CUploadBase
{
public:
    using CUploadBase::CUploadBase;
    [[nodiscard]] int Run() override;
};
} // namespace Queue
