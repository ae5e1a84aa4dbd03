/*
 * Checks that CSysExBuffer copies its input only when the bytes form one whole framed message,
 * first byte 0xF0 and last byte 0xF7, and otherwise keeps no data while still reporting the given
 * length. It also checks that a fresh CMIDIBuffer's header starts zeroed apart from its data
 * block, and that FreeData clears the context.
 */
#include "tamlo/midi/CSysExBuffer.h"
#include "tamlo/midi/CMIDIBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using Tamlo::MIDI::CMIDIBuffer;
using Tamlo::MIDI::CSysExBuffer;

TEST(CSysExBuffer, CopiesOnlyOneWholeFramedMessage)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        bool copied;
    };
    const Case cases[] = {
        {{0xF0, 0x7D, 0x7F, 0xF7}, true},
        {{0xF0, 0xF7}, true},
        {{0xF0, 0x7D, 0x7F, 0x00}, false},
        {{0x00, 0x7D, 0x7F, 0xF7}, false},
        {{0xF0}, false}, // the one byte would have to be 0xF7 as well
        {{0xF7}, false},
    };
    for (const Case& c : cases)
    {
        const CSysExBuffer buffer(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(buffer.GetLength(), int(c.bytes.size()));
        if (c.copied)
        {
            ASSERT_NE(buffer.GetData(), nullptr);
            // A different address from the source shows that the buffer holds its own copy of the
            // bytes.
            EXPECT_NE(buffer.GetData(), c.bytes.data());
            EXPECT_EQ(
                std::vector<unsigned char>(buffer.GetData(), buffer.GetData() + c.bytes.size()),
                c.bytes);
        }
        else
            EXPECT_EQ(buffer.GetData(), nullptr) << c.bytes.size() << " bytes";
    }
}

TEST(CMIDIBuffer, StartsZeroedWithItsBlockAndNoSend)
{
    CMIDIBuffer buffer(2048);
    const MIDIHDR* header = buffer.GetHeader();
    EXPECT_EQ(static_cast<void*>(&buffer), static_cast<const void*>(header));
    EXPECT_NE(header->lpData, nullptr);
    EXPECT_EQ(header->dwBufferLength, 2048u);
    EXPECT_EQ(header->dwBytesRecorded, 0u);
    EXPECT_EQ(header->dwFlags, 0u);
    EXPECT_EQ(buffer.GetSendId(), -1);
    EXPECT_EQ(buffer.GetContext(), nullptr);
    buffer.SetContext(&buffer);
    // FreeData also drops the context that was set just before it.
    buffer.FreeData();
    EXPECT_EQ(buffer.GetContext(), nullptr);
}
