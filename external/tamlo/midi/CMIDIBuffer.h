#pragma once

#include "tamlo/midi/platform/WinMM.h"

#include <chrono>
#include <cstdint>

namespace Tamlo::MIDI
{
// One buffer handed to the driver. The header comes first, so the header
// pointer that a driver callback passes back is the buffer's own.
class CMIDIBuffer
{
public:
    explicit CMIDIBuffer(int size);
    ~CMIDIBuffer();
    CMIDIBuffer(const CMIDIBuffer&) = delete;
    CMIDIBuffer& operator=(const CMIDIBuffer&) = delete;

    // The buffer whose header this is; only for headers of CMIDIBuffer objects.
    static CMIDIBuffer* FromHeader(MIDIHDR* header);

    MIDIHDR* GetHeader() { return &m_header; }

    // Frees the byte block; the owner calls it just before deleting the buffer.
    void FreeData();

    // How long WaitDone waits at most.
    static constexpr std::chrono::seconds kDoneWaitLimit{5};

    // Waits for the driver to set MHDR_DONE; gives up after kDoneWaitLimit,
    // so a driver that never finishes cannot hang the caller. True when done.
    bool WaitDone() const { return WaitDone(m_header); }
    static bool WaitDone(const MIDIHDR& header);

    void* GetContext() const { return m_context; }
    void SetContext(void* context) { m_context = context; }
    std::int32_t GetSendId() const { return m_sendId; }
    void SetSendId(std::int32_t id) { m_sendId = id; }

private:
    MIDIHDR m_header;
    void* m_context = nullptr;
    std::int32_t m_sendId = -1;
};
} // namespace Tamlo::MIDI
