/*
 * Checks the bit reader and writer against hand-worked bytes. Values travel most significant bit
 * first and may start at any bit. Writes leave bits outside their span as they were, and peeking
 * or patching at a given position never moves the stream position. Writing the read test's values
 * at the same offset gives back its buffer, so the two directions agree.
 */
#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"

#include "../KivraTest.h"

#include <gtest/gtest.h>

using Kivra::CBitStreamI;
using Kivra::CBitStreamO;
using KivraTest::Bytes;
using KivraTest::Hex;
using KivraTest::ToHex;

TEST(CBitStream, UnalignedReadsAreBigEndianAcrossBytes)
{
    const Bytes buffer = Hex("0A B1 23 40");
    CBitStreamI in(buffer.data(), 32);
    // From bit 4, the next eight bits are the low nibble of 0A and the high nibble of B1, giving
    // AB. The sixteen bits after them give 1234, which leaves the position at 4+8+16=28.
    in.SetPos(4);
    EXPECT_EQ(in.Read8(), 0xAB);
    EXPECT_EQ(in.Read16(), 0x1234);
    EXPECT_EQ(in.GetPos(), 28u);

    const Bytes word = Hex("12 34 56 78");
    CBitStreamI in32(word.data(), 32);
    EXPECT_EQ(in32.Read32(), 0x12345678u);
}

TEST(CBitStream, AlignedReadTouchesOnlyItsByte)
{
    // A one-byte heap block: the sanitizer reports any look at a neighbour.
    std::unique_ptr<uint8_t[]> one(new uint8_t[1]{0x5A});
    // The stream is exactly eight bits long, so any read of a second byte would land outside the
    // block.
    CBitStreamI in(one.get(), 8);
    EXPECT_EQ(in.Read8(), 0x5A);
    EXPECT_EQ(in.PeekBits(0, 8), 0x5Au);
}

TEST(CBitStream, UnalignedWritesChangeOnlyTheirBits)
{
    Bytes zeros(4, 0);
    CBitStreamO out(zeros.data(), 32);
    out.SetPos(4);
    out.Write8(0xAB);
    out.Write16(0x1234);
    EXPECT_EQ(ToHex(zeros), "0A B1 23 40");
    EXPECT_EQ(out.GetPos(), 28u);

    Bytes ones(3, 0xFF);
    CBitStreamO outOnes(ones.data(), 24);
    outOnes.SetPos(4);
    outOnes.Write8(0x00);
    EXPECT_EQ(ToHex(ones), "F0 0F FF");

    Bytes word(5, 0);
    CBitStreamO out32(word.data(), 40);
    out32.Write32(0x12345678);
    EXPECT_EQ(ToHex(word), "12 34 56 78 00");
}

TEST(CBitStream, PeekBits)
{
    const Bytes twoBytes = Hex("A5 3C");
    CBitStreamI in(twoBytes.data(), 16);
    // The six bits from bit 3 of 1010 0101 0011 1100 are 001010, which is 0x0A. A peek of zero
    // bits yields 0.
    EXPECT_EQ(in.PeekBits(3, 6), 0x0Au);
    EXPECT_EQ(in.PeekBits(3, 0), 0u);
    EXPECT_EQ(in.GetPos(), 0u);

    const Bytes five = Hex("01 23 45 67 89");
    CBitStreamI in5(five.data(), 40);
    // A 32-bit peek from bit 4 spans all five bytes.
    EXPECT_EQ(in5.PeekBits(4, 32), 0x12345678u);
    EXPECT_EQ(in5.PeekBits(0, 32), 0x01234567u);
}

TEST(CBitStream, WriteBitsAtPatchesInPlace)
{
    Bytes ones = Hex("FF FF");
    CBitStreamO out(ones.data(), 16);
    // The arguments are position, value and bit count. The value 101 lands in bits 4 to 6, which
    // turns FF into FB.
    out.WriteBitsAt(4, 5, 3);
    EXPECT_EQ(ToHex(ones), "FB FF");
    EXPECT_EQ(out.GetPos(), 0u);

    // A placeholder patched after writing on, as the protocol list does.
    Bytes buffer(6, 0xFF);
    CBitStreamO list(buffer.data(), 48);
    list.Write8(0x11);
    const uint32_t placeholder = list.GetPos();
    list.Write8(0);
    list.Write8(0x22);
    EXPECT_EQ(list.SetPos(list.GetPos()), 24u);
    // The placeholder byte becomes 07. The 20-bit patch at bit 28 fills the low nibble of the
    // fourth byte and both last bytes, and the high F of the fourth byte stays.
    list.WriteBitsAt(placeholder, 0x7, 8);
    list.WriteBitsAt(28, 0xABCDE, 20);
    EXPECT_EQ(ToHex(buffer), "11 07 22 FA BC DE");
}
