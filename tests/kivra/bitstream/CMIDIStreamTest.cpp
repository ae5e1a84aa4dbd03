/*
 * Checks the seven-bit views that lay a bit stream over MIDI data bytes. Each byte carries seven
 * value bits below bit 7, which writing clears and reading skips. A view starts at its parent's
 * current byte and does not move the parent. BytesUsed counts only bytes whose seven value bits
 * are complete. Each packed case is read back to its value.
 */
#include "kivra/bitstream/CMIDIStreamI.h"
#include "kivra/bitstream/CMIDIStreamO.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"

#include "../KivraTest.h"

#include <gtest/gtest.h>

using Kivra::CBitStreamI;
using Kivra::CBitStreamO;
using Kivra::CMIDIStreamI;
using Kivra::CMIDIStreamO;
using KivraTest::Bytes;
using KivraTest::Hex;
using KivraTest::ToHex;

TEST(CMIDIStream, PacksSevenBitsPerByte)
{
    // 0x1234 splits as 0001001, 0001101 and two more bits 00. That makes two full bytes until five
    // fill bits complete the third byte as 00. Thirty-two bits leave four bits over, so they need
    // three fill bits to complete the fifth byte as 40.
    const struct
    {
        uint32_t value;
        uint32_t bits;
        uint32_t fill;
        const char* packed;
        uint32_t usedBeforeFill;
    } cases[] = {
        {0x1234, 16, 5, "09 0D 00", 2},
        {0x12345678, 32, 3, "09 0D 0A 67 40", 4},
        {0x7F, 7, 0, "7F", 1},
    };
    for (const auto& c : cases)
    {
        // The buffer starts as FF, so a clear bit 7 in the result shows the writer cleared it.
        Bytes buffer(8, 0xFF);
        CBitStreamO parent(buffer.data(), 64);
        CMIDIStreamO view(parent);
        view.WriteBits(c.value, c.bits);
        EXPECT_EQ(view.BytesUsed(), c.usedBeforeFill) << c.packed;
        for (uint32_t i = 0; i < c.fill; ++i)
            view.WriteBit(false);
        const Bytes expected = Hex(c.packed);
        EXPECT_EQ(view.BytesUsed(), expected.size()) << c.packed;
        buffer.resize(expected.size());
        EXPECT_EQ(ToHex(buffer), c.packed);

        CBitStreamI in(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
        CMIDIStreamI reader(in);
        EXPECT_EQ(reader.ReadBits(c.bits), c.value) << c.packed;
    }
}

TEST(CMIDIStream, WriteBitKeepsOtherBitsAndClearsBitSeven)
{
    Bytes buffer = Hex("FF");
    CBitStreamO parent(buffer.data(), 8);
    CMIDIStreamO view(parent);
    view.WriteBit(false);
    // FF becomes 3F: bit 7 is cleared, the first value bit is written as 0, and the other bits are
    // kept.
    EXPECT_EQ(buffer[0], 0x3F);
    view.WriteBits(0, 0);
    // Writing no bits changes nothing, and the one bit written so far completes no byte.
    EXPECT_EQ(view.BytesUsed(), 0u);
}

TEST(CMIDIStream, ViewOpensAtParentByte)
{
    Bytes buffer(10, 0);
    buffer[7] = 0x40;
    CBitStreamI parent(buffer.data(), 80);
    parent.SetPos(56);
    CMIDIStreamI view(parent);
    EXPECT_EQ(view.ReadBits(0), 0u);
    EXPECT_EQ(view.BytesUsed(), 0u);
    // Byte 7 holds 0x40, whose first value bit is 1.
    EXPECT_TRUE(view.ReadBit());
    // Reading through the view leaves the parent at bit 56.
    EXPECT_EQ(parent.GetPos(), 56u);
}

TEST(CMIDIStream, ReadIgnoresBitSevenAndReadsBytesAcrossDataBytes)
{
    const Bytes buffer = Hex("FF 00 00");
    CBitStreamI parent(buffer.data(), 24);
    CMIDIStreamI view(parent);
    EXPECT_EQ(view.Read7(), 0x7F);
    EXPECT_EQ(view.BytesUsed(), 1u);
    // This Read8 takes the seven value bits of the second byte and one bit of the third.
    EXPECT_EQ(view.Read8(), 0x00);

    // FF 00 packed: 7F 40 00.
    const Bytes packed = Hex("7F 40 00");
    CBitStreamI p2(packed.data(), 24);
    CMIDIStreamI v2(p2);
    EXPECT_EQ(v2.Read8(), 0xFF);
    EXPECT_EQ(v2.Read8(), 0x00);
    // Sixteen bits fill two bytes plus two bits of the third, and BytesUsed does not count the
    // partial byte.
    EXPECT_EQ(v2.BytesUsed(), 2u);
}
