#pragma once

#include "tamlo/zip/IZip.h"

namespace Queue
{
// The archive progress listener of every transfer step: it ignores the
// percentage and never cancels, since packing and unpacking a bank is quick
// and is not shown.
class CDummy : public Tamlo::Zip::IZip
{
public:
    int OnProgress(double percent) override;

    // The one instance every archive operation of the transfer gets.
    static CDummy& Instance();
};
} // namespace Queue
