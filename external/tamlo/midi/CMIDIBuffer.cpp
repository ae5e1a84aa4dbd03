/*
 * Owns one block handed to the WinMM driver; the MIDIHDR is the first member, so FromHeader can
 * cast a header back to its buffer. WaitDone polls the header's done flag until a steady-clock
 * deadline.
 */
#include "tamlo/midi/CMIDIBuffer.h"

#include <chrono>
#include <thread>
#include <type_traits>

namespace Tamlo::MIDI
{
static_assert(std::is_standard_layout_v<CMIDIBuffer>,
              "the header must sit at the buffer's address");

CMIDIBuffer::CMIDIBuffer(int size) : m_header()
{
    // A size of zero or less gives an empty block of length 0 rather than a negative array size.
    m_header.lpData = new char[size > 0 ? size : 0];
    m_header.dwBufferLength = static_cast<DWORD>(size > 0 ? size : 0);
}

CMIDIBuffer::~CMIDIBuffer()
{
    FreeData();
}

CMIDIBuffer* CMIDIBuffer::FromHeader(MIDIHDR* header)
{
    return reinterpret_cast<CMIDIBuffer*>(header);
}

void CMIDIBuffer::FreeData()
{
    delete[] m_header.lpData;
    // Setting it to null makes a second FreeData harmless, as happens when the owner calls it and
    // the destructor calls it again.
    m_header.lpData = nullptr;
    m_context = nullptr;
}

bool CMIDIBuffer::WaitDone(const MIDIHDR& header)
{
    const auto end = std::chrono::steady_clock::now() + kDoneWaitLimit;
    // The driver's thread sets the flag: read it from memory every time.
    while (!(__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & MHDR_DONE))
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Yielding between polls leaves the processor to other threads while waiting.
        std::this_thread::yield();
    }
    return true;
}
} // namespace Tamlo::MIDI
