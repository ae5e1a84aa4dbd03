/*
 * Checks how program bytes are spread over 7-bit frame bytes in the two layouts. Padded keeps
 * every bit and zero-fills the last frame byte. Legacy leaves out a last frame byte that would not
 * be full. The tests pin the frame-byte counts, the inverse count check, worked packings, and a
 * round trip that stops before a following checksum byte.
 */
#include "kivra/protocol/PackedProgramData.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"

#include "../KivraTest.h"

#include <gtest/gtest.h>

using namespace Kivra::Protocol::ProgDump;
using KivraTest::Bytes;
using KivraTest::Hex;
using KivraTest::ToHex;

namespace
{

// Packs into a stream sized well past any packed length, then trims the buffer to what was
// written, so its size is the frame-byte count.
Bytes Pack(const Bytes& data, EDataLayout layout)
{
    Bytes buffer(data.size() * 2 + 2, 0xFF);
    Kivra::CBitStreamO out(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
    WritePackedData(out, data.data(), static_cast<uint32_t>(data.size()), layout);
    buffer.resize(out.GetPos() / 8);
    return buffer;
}

} // namespace

TEST(PackedProgramData, FrameBytesTakenByProgramBytes)
{
    // In every listed case, Padded is 8n/7 rounded up and Legacy is 8n/7 rounded down. For
    // example, 8 bytes are 64 bits, which gives 10 and 9 frame bytes.
    const struct
    {
        uint32_t length;
        uint32_t padded;
        uint32_t legacy;
    } cases[] = {
        {0, 0, 0},  {1, 2, 1},       {3, 4, 3},       {6, 7, 6},       {7, 8, 8},
        {8, 10, 9}, {247, 283, 282}, {248, 284, 283}, {300, 343, 342},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PackedLength(c.length, EDataLayout::Padded), c.padded) << c.length;
        EXPECT_EQ(PackedLength(c.length, EDataLayout::Legacy), c.legacy) << c.length;
        const Bytes data(c.length, 0xA5);
        EXPECT_EQ(Pack(data, EDataLayout::Padded).size(), c.padded) << c.length;
        EXPECT_EQ(Pack(data, EDataLayout::Legacy).size(), c.legacy) << c.length;

        uint32_t back = 0;
        EXPECT_TRUE(UnpackedLength(c.padded, EDataLayout::Padded, back));
        EXPECT_EQ(back, c.length);
        EXPECT_TRUE(UnpackedLength(c.legacy, EDataLayout::Legacy, back));
        EXPECT_EQ(back, c.length);
    }
}

TEST(PackedProgramData, WorkedPacking)
{
    // 0x123456 packs as 0001001 0001101 0001010 plus three leftover bits 110. Padded sends those
    // as 60; Legacy leaves them out.
    EXPECT_EQ(ToHex(Pack(Hex("12 34 56"), EDataLayout::Padded)), "09 0D 0A 60");
    EXPECT_EQ(ToHex(Pack(Hex("12 34 56"), EDataLayout::Legacy)), "09 0D 0A");
    EXPECT_EQ(ToHex(Pack(Hex("FF 00"), EDataLayout::Padded)), "7F 40 00");
    EXPECT_EQ(ToHex(Pack(Hex("FF 00"), EDataLayout::Legacy)), "7F 40");
}

TEST(PackedProgramData, PaddedLayoutRoundTripsEveryLength)
{
    for (uint32_t length = 0; length <= 64; ++length)
    {
        Bytes data(length);
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i * 37 + 0x80);
        Bytes packed = Pack(data, EDataLayout::Padded);
        packed.push_back(0x7E); // stands where the checksum would
        Kivra::CBitStreamI in(packed.data(), static_cast<uint32_t>(packed.size() * 8));
        Bytes back(length + 1, 0xEE);
        const uint32_t count = static_cast<uint32_t>(packed.size() - 1);
        // The byte pushed after the packing must not be taken: only count frame bytes are read,
        // and the stream must stop exactly there.
        EXPECT_EQ(ReadPackedData(in, back.data(), count, EDataLayout::Padded), length);
        EXPECT_EQ(in.GetPos(), count * 8) << length;
        back.resize(length);
        EXPECT_EQ(back, data) << length;
    }
}

TEST(PackedProgramData, LegacyCountOfSevenModEightIsRefused)
{
    uint32_t length = 0;
    for (uint32_t count : {7u, 15u, 343u})
        EXPECT_FALSE(UnpackedLength(count, EDataLayout::Legacy, length)) << count;
    EXPECT_TRUE(UnpackedLength(7, EDataLayout::Padded, length));
    EXPECT_EQ(length, 6u);
}
