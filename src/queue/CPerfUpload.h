#pragma once

#include "queue/CUploadBase.h"

namespace Queue
{
// Gets one kit program.
class CPerfUpload : public CUploadBase
{
public:
    using CUploadBase::CUploadBase;
    [[nodiscard]] int Run() override;
};
} // namespace Queue
