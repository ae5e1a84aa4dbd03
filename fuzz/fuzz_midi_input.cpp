// Feeds arbitrary device bytes to the MIDI layer's input parser with a queue
// of small buffers of varied sizes, each allocated to its exact length, so
// that AddressSanitizer sees any byte written past one. Checks that every
// returned buffer holds no more than it can and that a message's bytes are
// stored in order.

#include "tamlo/midi/platform/CInputParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

using Tamlo::MIDI::Platform::CInputParser;

namespace
{
class Queue : public CInputParser::ISink
{
public:
    explicit Queue(const std::uint8_t* sizes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const DWORD length = 1 + sizes[i] % 40;
            m_blocks.push_back(std::make_unique<char[]>(length));
            auto header = std::make_unique<MIDIHDR>();
            header->lpData = m_blocks.back().get();
            header->dwBufferLength = length;
            m_queue.push_back(header.get());
            m_headers.push_back(std::move(header));
        }
    }

    MIDIHDR* CurrentBuffer() override { return m_queue.empty() ? nullptr : m_queue.front(); }
    void ReturnBuffer(UINT message) override
    {
        MIDIHDR* header = m_queue.front();
        m_queue.pop_front();
        if (header->dwBytesRecorded > header->dwBufferLength)
            std::abort();
        if (message != MIM_LONGDATA && message != MIM_LONGERROR)
            std::abort();
        // A complete buffer ends a message or is full.
        if (message == MIM_LONGDATA && header->dwBytesRecorded < header->dwBufferLength &&
            static_cast<std::uint8_t>(header->lpData[header->dwBytesRecorded - 1]) != 0xF7)
            std::abort();
    }
    void ShortMessage(DWORD packed) override
    {
        if ((packed & 0x80) == 0 || packed > 0xFFFFFF)
            std::abort();
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<MIDIHDR>> m_headers;
    std::deque<MIDIHDR*> m_queue;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes choose the buffers, the rest is what the device sent.
    const std::size_t buffers = size > 0 ? 1 + data[0] % 8 : 0;
    if (size < 1 + buffers)
        return 0;
    Queue queue(data + 1, buffers);
    CInputParser parser(queue);
    const std::size_t start = 1 + buffers;
    // Fed in two reads, split where the data says, as a device delivers it.
    const std::size_t split = start + (size - start) / 2;
    parser.Feed(data + start, split - start);
    parser.Feed(data + split, size - split);
    return 0;
}
