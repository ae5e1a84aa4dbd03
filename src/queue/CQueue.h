#pragma once

#include "queue/CQueueEntryBase.h"

#include <memory>
#include <vector>

namespace Queue
{
// The steps of one transfer in run order, and which of them runs. A step is
// deleted as soon as the queue moves past it.
class CQueue
{
public:
    void Add(std::unique_ptr<CQueueEntryBase> step) { m_steps.push_back(std::move(step)); }

    int GetCount() const { return int(m_steps.size()); }
    int GetNext() const { return m_next; }
    bool AtEnd() const { return m_next >= GetCount(); }

    // The step that was started last and has not been dropped; null if none.
    CQueueEntryBase* GetRunning() const { return m_running ? m_steps[m_next - 1].get() : nullptr; }

    // Deletes the running step, if any.
    void DropRunning()
    {
        if (m_running)
            m_steps[m_next - 1].reset();
        m_running = false;
    }

    // Makes the next step the running one; the caller runs it.
    CQueueEntryBase* StartNext()
    {
        DropRunning();
        m_running = true;
        return m_steps[m_next++].get();
    }

private:
    std::vector<std::unique_ptr<CQueueEntryBase>> m_steps;
    int m_next = 0;
    bool m_running = false;
};
} // namespace Queue
