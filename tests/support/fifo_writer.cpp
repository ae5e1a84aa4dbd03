/*
 * Backs FifoWriter: the constructor starts a thread that, once afterMilliseconds have passed,
 * tries every 10 ms to open the FIFO for writing without blocking, closes it again at once and
 * records any success in m_opened; the destructor stops and joins that thread.
 */
#include "fifo_writer.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace TestSupport
{
FifoWriter::FifoWriter(const wxString& path, int afterMilliseconds)
{
    const std::string native(path.fn_str());
    m_thread = std::thread(
        [this, native, afterMilliseconds]
        {
            const auto due =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMilliseconds);
            while (!m_stop)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (std::chrono::steady_clock::now() < due)
                    continue;
                // Without waiting: this succeeds only while a reader has it open.
                const int fd = ::open(native.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    m_opened = true;
                    ::close(fd);
                }
            }
        });
}

FifoWriter::~FifoWriter()
{
    // The thread looks at m_stop only between its 10 ms sleeps, so join can wait about one more
    // round.
    m_stop = true;
    m_thread.join();
}
} // namespace TestSupport
