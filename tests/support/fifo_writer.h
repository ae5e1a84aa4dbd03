#pragma once

#include <wx/string.h>

#include <atomic>
#include <thread>

namespace TestSupport
{
// Opens a FIFO for writing, and closes it at once, when a reader has waited
// for a writer longer than a test would: a read that should not have waited
// then ends instead of hanging the test. Opened() tells whether it came to that.
class FifoWriter
{
public:
    explicit FifoWriter(const wxString& path, int afterMilliseconds = 2000);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    bool Opened() const { return m_opened; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};
} // namespace TestSupport
