#pragma once

#include "tamlo/zip/IZip.h"

#include <vector>

namespace TamloTest
{

// Records every progress call; asks to cancel at the call numbered cancelAt (from 1).
class ProgressLog : public Tamlo::Zip::IZip
{
public:
    explicit ProgressLog(size_t cancelAt = 0) : m_cancelAt(cancelAt) {}
    int32_t OnProgress(double percent) override
    {
        calls.push_back(percent);
        return calls.size() == m_cancelAt ? 1 : 0;
    }
    std::vector<double> calls;

private:
    size_t m_cancelAt;
};

} // namespace TamloTest
