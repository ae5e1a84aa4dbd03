/*
 * Checks the helpers that put 16- and 32-bit values into a bit stream. In packed form the value's
 * bits are split, high bits first, into 7-bit groups, one per byte, and the last group is
 * zero-filled. Raw form writes plain big-endian bytes. Each packed case writes after a marker byte
 * and then reads the same bytes back.
 */
#include "kivra/protocol/PackedFields.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"

#include "../KivraTest.h"

#include <gtest/gtest.h>

using namespace Kivra::Protocol::Ctrl;
using Kivra::CBitStreamI;
using Kivra::CBitStreamO;
using KivraTest::Bytes;
using KivraTest::Hex;
using KivraTest::ToHex;

TEST(PackedFields, SixteenAndThirtyTwoBitFields)
{
    // Worked example: 0x1234 splits as 0001001 and 0001101, then its last two bits 00 are filled
    // out to 0000000, giving 09 0D 00. A 32-bit value takes five bytes (four full groups plus four
    // bits), so 0xFFFFFFFF ends in 78.
    const struct
    {
        uint32_t value;
        bool wide;
        const char* packed;
    } cases[] = {
        {0x1234, false, "09 0D 00"},          {130, false, "00 20 40"},
        {0xFFFF, false, "7F 7F 60"},          {0x12345678, true, "09 0D 0A 67 40"},
        {0xFFFFFFFF, true, "7F 7F 7F 7F 78"},
    };
    for (const auto& c : cases)
    {
        Bytes buffer(8, 0xFF);
        CBitStreamO out(buffer.data(), 64);
        out.Write8(0xAA); // fields start where the stream stands
        if (c.wide)
            WritePacked32(out, c.value);
        else
            WritePacked16(out, static_cast<uint16_t>(c.value));
        buffer.resize(out.GetPos() / 8);
        EXPECT_EQ(ToHex(buffer), std::string("AA ") + c.packed);

        CBitStreamI in(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
        in.SetPos(8);
        EXPECT_EQ(c.wide ? ReadPacked32(in) : ReadPacked16(in), c.value) << c.packed;
        EXPECT_EQ(in.GetPos(), buffer.size() * 8) << c.packed;
    }
}

TEST(PackedFields, FillBitsAreNotExamined)
{
    // The last byte 1F has 00 in its two used bits, as 0x1234 needs, and 1s in its five fill bits;
    // the read must still give 0x1234.
    const Bytes buffer = Hex("09 0D 1F");
    CBitStreamI in(buffer.data(), 24);
    EXPECT_EQ(ReadPacked16(in), 0x1234);
}

TEST(PackedFields, RawFormIsBigEndian)
{
    Bytes buffer(6, 0xFF);
    CBitStreamO out(buffer.data(), 48);
    WriteField16(out, 0x1234, false);
    WriteField32(out, 0x89ABCDEF, false);
    EXPECT_EQ(ToHex(buffer), "12 34 89 AB CD EF");
    CBitStreamI in(buffer.data(), 48);
    EXPECT_EQ(ReadField16(in, false), 0x1234);
    EXPECT_EQ(ReadField32(in, false), 0x89ABCDEFu);
}
