/*
 * Gives a test the instrument's side of a virtual MIDI device: a raw pseudo-terminal master whose
 * slave path is listed under a device name. Writes on the master block until done, and reads are
 * bound by a deadline.
 */
#include "CPseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

CPseudoTerminal::CPseudoTerminal(const std::string& deviceName)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The master must be granted and unlocked before its slave can be opened. Any failure throws,
    // so a constructed object always holds a master.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_slavePath = ptsname(m_master);
    // The master side passes bytes unchanged as well.
    termios raw = {};
    tcgetattr(m_master, &raw);
    // Raw mode stops the terminal from echoing, translating or line-buffering bytes.
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);

    m_devices.emplace(deviceName + "=" + m_slavePath);
}

CPseudoTerminal::~CPseudoTerminal()
{
    CloseMaster();
}

void CPseudoTerminal::Write(const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t put = write(m_master, bytes.data() + done, bytes.size() - done);
        // Interrupted and would-block writes are retried until every byte is taken.
        if (put < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("pseudo-terminal write failed");
        if (put > 0)
            done += std::size_t(put);
    }
}

std::vector<unsigned char> CPseudoTerminal::Read(std::size_t count, int timeoutMilliseconds)
{
    std::vector<unsigned char> got;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (got.size() < count)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // The time left is recomputed on each pass, so poll never waits past the deadline. A read
        // of 0 or less ends the loop early.
        if (left.count() <= 0)
            break;
        pollfd fd = {m_master, POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) <= 0)
            continue;
        unsigned char chunk[4096];
        const ssize_t n = read(m_master, chunk, std::min(sizeof chunk, count - got.size()));
        if (n <= 0)
            break;
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

void CPseudoTerminal::CloseMaster()
{
    // Setting -1 makes a second call, such as the destructor's, do nothing.
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}
