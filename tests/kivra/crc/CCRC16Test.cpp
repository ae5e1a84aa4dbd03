/*
 * Checks the 16-bit checksum against fixed values, built both by the constructor in one step and
 * by Update on a default instance. It also checks that empty input keeps the start value and that
 * split input gives the same result as the whole.
 */
#include "kivra/crc/CCRC16.h"

#include <gtest/gtest.h>

#include <cstring>

using Kivra::CRC::CCRC16;

namespace
{

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// The length excludes the terminating null, so the empty string checks zero bytes.
uint32_t Length(const char* text)
{
    return static_cast<uint32_t>(std::strlen(text));
}

} // namespace

TEST(CCRC16, KnownValues)
{
    const struct
    {
        const char* text;
        uint16_t crc;
    } cases[] = {
        {"", 0xFFFF},
        {"abc", 0x514A},
        {"123456789", 0x29B1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CCRC16(Bytes(c.text), Length(c.text)).GetValue(), c.crc) << c.text;
        // Updating a default instance must give the same value as constructing over the bytes.
        CCRC16 crc;
        crc.Update(Bytes(c.text), Length(c.text));
        EXPECT_EQ(crc.GetValue(), c.crc) << c.text;
    }
}

TEST(CCRC16, DefaultAndEmptyUpdateKeepStartValue)
{
    CCRC16 crc;
    EXPECT_EQ(crc.GetValue(), 0xFFFF);
    // A zero length reads nothing, even with a real pointer, so the value stays FFFF.
    crc.Update(Bytes("x"), 0);
    EXPECT_EQ(crc.GetValue(), 0xFFFF);
}

TEST(CCRC16, ChunkedUpdateEqualsWholeAndValueIsStable)
{
    CCRC16 crc;
    crc.Update(Bytes("1234"), 4);
    crc.Update(Bytes("56789"), 5);
    EXPECT_EQ(crc.GetValue(), 0x29B1);
    // In binary, 0x29B1 is 0010100 followed by nine more bits, so shifting right by 9 leaves 0x14,
    // below 0x80.
    EXPECT_EQ(crc.GetValue(), 0x29B1);
    // The frame checksum is the top seven bits.
    EXPECT_EQ(crc.GetValue() >> 9, 0x14);
}
