#pragma once

#include "tamlo/zip/IZip.h"

#include <functional>
#include <utility>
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

// Calls a function at the first progress call, while the first file is
// being written, as another process could act then.
class ActWhileWriting : public Tamlo::Zip::IZip
{
public:
    explicit ActWhileWriting(std::function<void()> act) : m_act(std::move(act)) {}
    int32_t OnProgress(double) override
    {
        if (m_act)
        {
            std::exchange(m_act, nullptr)();
        }
        return 0;
    }

private:
    std::function<void()> m_act;
};

} // namespace TamloTest
