#pragma once

#include "tamlo/midi/platform/WinMM.h"

#include <cstddef>

namespace Tamlo::MIDI::Platform
{
// Splits the bytes of a MIDI input: SysEx messages into the queued buffers,
// short messages and real-time bytes to MIM_DATA. The bytes come from the
// device and are not trusted: nothing is ever written past a buffer's
// dwBufferLength, and a message that never ends is handed on buffer by
// buffer.
class CInputParser
{
public:
    // Where the parser's results go; the input device on its thread.
    class ISink
    {
    public:
        // The buffer being filled: the first queued one, null when none is.
        virtual MIDIHDR* CurrentBuffer() = 0;
        // Hands the current buffer back with MIM_LONGDATA or MIM_LONGERROR.
        virtual void ReturnBuffer(UINT message) = 0;
        // A short message packed as for MIM_DATA.
        virtual void ShortMessage(DWORD packed) = 0;

    protected:
        ~ISink() = default;
    };

    explicit CInputParser(ISink& sink) : m_sink(sink) {}

    void Feed(const unsigned char* bytes, std::size_t count);
    // Forgets a message in progress.
    void Clear();

private:
    void FeedSysEx(unsigned char byte);
    void FeedShort(unsigned char byte);

    ISink& m_sink;
    bool m_inSysEx = false;
    unsigned char m_status = 0;
    unsigned char m_data[2] = {0, 0};
    int m_have = 0;
};
} // namespace Tamlo::MIDI::Platform
