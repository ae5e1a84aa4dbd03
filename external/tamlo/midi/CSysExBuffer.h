#pragma once

#include <cstdint>

namespace Tamlo::MIDI
{
// The bytes of one SysEx message on their way to the stream. It copies them
// only when they form one framed message (0xF0 first, 0xF7 last); otherwise
// GetData is null and nothing can be sent from it.
class CSysExBuffer
{
public:
    CSysExBuffer(const unsigned char* bytes, int count);
    ~CSysExBuffer();
    CSysExBuffer(const CSysExBuffer&) = delete;
    CSysExBuffer& operator=(const CSysExBuffer&) = delete;

    const unsigned char* GetData() const { return m_block->data; }
    int GetLength() const { return m_block->length; }

private:
    struct Block
    {
        unsigned char* data;
        std::int32_t length;
        std::int32_t references;
    };
    Block* m_block;
};
} // namespace Tamlo::MIDI
