/*
 * Serves the instrument model on a pseudo-terminal. The constructor opens the master side, opens
 * the slave path itself and puts both in raw mode; if any step fails, the slave path stays empty
 * and Run returns false. Run polls the master and passes the bytes it reads to Feed, which
 * assembles SysEx messages and hands each complete one to Handle. Handle passes the message to the
 * instrument and queues each reply by its due time. Run then moves due replies into the write
 * buffer and writes as much as the master accepts.
 */
#include "pellor-sim/CSimServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Sim
{
namespace
{
// Raw mode stops the terminal layer from changing or holding back the binary MIDI bytes; if the
// attributes cannot be read, the descriptor is left as it was.
void MakeRaw(int fd)
{
    termios raw = {};
    if (tcgetattr(fd, &raw) == 0)
    {
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
}
} // namespace

CSimServer::CSimServer(CInstrument& instrument) : m_instrument(instrument)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    const char* path = ptsname(m_master);
    if (!path)
        return;
    m_slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return;
    m_slavePath = path;
    MakeRaw(m_master);
    MakeRaw(m_slave);
}

CSimServer::~CSimServer()
{
    if (m_slave >= 0)
        close(m_slave);
    if (m_master >= 0)
        close(m_master);
}

bool CSimServer::Run(const std::atomic<bool>& stop)
{
    if (m_slavePath.empty())
        return false;
    std::uint8_t chunk[4096];
    while (!stop)
    {
        const auto now = std::chrono::steady_clock::now();
        // Due replies are appended in due order, because Handle keeps m_due sorted.
        while (!m_due.empty() && m_due.front().due <= now)
        {
            m_writing.insert(m_writing.end(), m_due.front().bytes.begin(),
                             m_due.front().bytes.end());
            m_due.erase(m_due.begin());
        }
        // Wake for the next due answer, and now and then to look at stop.
        int timeout = 200;
        if (!m_due.empty())
        {
            // Adding 999 µs rounds the wait up to whole milliseconds, so poll does not wake just
            // before a reply is due; for example, 2.3 ms left gives a timeout of 3 ms. The clamp
            // keeps the timeout between 0 and 200.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_due.front().due - now + std::chrono::microseconds(999));
            timeout = int(std::clamp<long long>(wait.count(), 0, 200));
        }
        // POLLOUT is requested only while bytes are waiting; otherwise a writable master would
        // wake poll straight away on every pass.
        pollfd fd = {m_master, short(POLLIN | (m_writing.empty() ? 0 : POLLOUT)), 0};
        if (poll(&fd, 1, timeout) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fd.revents & POLLIN)
        {
            const ssize_t got = read(m_master, chunk, sizeof chunk);
            if (got > 0)
                Feed(chunk, std::size_t(got));
        }
        if ((fd.revents & POLLOUT) && !m_writing.empty())
        {
            const ssize_t put = write(m_master, m_writing.data(), m_writing.size());
            // Only the bytes that write accepted are removed; the rest wait for the next POLLOUT.
            if (put > 0)
                m_writing.erase(m_writing.begin(), m_writing.begin() + put);
        }
    }
    return true;
}

void CSimServer::Feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t byte = bytes[i];
        if (byte >= 0xF8)
            continue; // real-time bytes may come anywhere
        if (byte == 0xF0)
        {
            // An F0 starts a new message, dropping any message still being assembled.
            m_message.assign(1, byte);
            m_inMessage = true;
        }
        else if (!m_inMessage)
            continue;
        else if (byte == 0xF7)
        {
            m_message.push_back(byte);
            m_inMessage = false;
            Handle(m_message);
        }
        else if (byte >= 0x80 || m_message.size() >= kMaxMessage)
            m_inMessage = false; // broken off, or longer than any message of the instrument
        else
            m_message.push_back(byte);
    }
}

void CSimServer::Handle(const Bytes& message)
{
    Log("in ", message);
    const auto received = std::chrono::steady_clock::now();
    for (Reply& reply : m_instrument.Receive(message))
    {
        Log("out", reply.frame);
        Outgoing outgoing{received + reply.delay, std::move(reply.frame)};
        // upper_bound places a reply after any already queued with the same due time, so replies
        // with equal times keep the order they were queued in.
        const auto at = std::upper_bound(m_due.begin(), m_due.end(), outgoing.due,
                                         [](const auto& due, const Outgoing& queued)
                                         { return due < queued.due; });
        m_due.insert(at, std::move(outgoing));
    }
    // The request kind of the message just handled is read from the last log entry; a stored kit
    // or drum program calls m_onStored.
    const Request request = m_instrument.Log().back().request;
    if ((request == Request::SendKit || request == Request::SendDrum) && m_onStored)
        m_onStored();
}

void CSimServer::Log(const char* direction, const Bytes& bytes)
{
    // With no log stream set, nothing is written; each line is the direction, then the bytes as
    // uppercase hex pairs.
    if (!m_log)
        return;
    static const char digits[] = "0123456789ABCDEF";
    *m_log << direction;
    for (std::uint8_t byte : bytes)
        *m_log << ' ' << digits[byte >> 4] << digits[byte & 15];
    *m_log << std::endl;
}
} // namespace Sim
