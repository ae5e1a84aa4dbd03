#include "tamlo/midi/CSysExBuffer.h"

#include <cstring>

namespace Tamlo::MIDI
{
// The block always exists, so GetData and GetLength work even when nothing is copied. For {0xF0,
// 0x43, 0xF7} with count 3 the bytes are copied.
CSysExBuffer::CSysExBuffer(const unsigned char* bytes, int count)
    : m_block(new Block{nullptr, count, 0})
{
    if (bytes && count >= 1 && bytes[0] == 0xF0 && bytes[count - 1] == 0xF7)
    {
        m_block->data = new unsigned char[count];
        std::memcpy(m_block->data, bytes, std::size_t(count));
        m_block->references = 1;
    }
}

CSysExBuffer::~CSysExBuffer()
{
    // An unframed buffer starts at 0 references, goes to -1 here, and is freed at once.
    if (--m_block->references >= 1)
        return;
    delete[] m_block->data;
    delete m_block;
    m_block = nullptr;
}
} // namespace Tamlo::MIDI
