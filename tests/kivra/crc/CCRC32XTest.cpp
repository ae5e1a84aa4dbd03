/*
 * Checks the 32-bit checksum against fixed values, including the rule that an all-ones result is
 * reported as 0. It also checks that split updates made through a base-class pointer equal one
 * whole update, and that reading the value twice gives the same result.
 */
#include "kivra/crc/CCRC32X.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using Kivra::CRC::CCRC32;
using Kivra::CRC::CCRC32X;

namespace
{

// Feeds the bytes once into a fresh instance and returns its value.
uint32_t Crc32(const void* data, uint32_t length)
{
    CCRC32X crc;
    crc.Update(static_cast<const uint8_t*>(data), length);
    return crc.GetValue();
}

} // namespace

TEST(CCRC32X, KnownValues)
{
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
}

TEST(CCRC32X, AllOnesResultIsReportedAsZero)
{
    // The standard CRC-32 of FF FF FF FF is FFFFFFFF.
    const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Crc32(ones, 4), 0u);
}

TEST(CCRC32X, ChunkedUpdateThroughBaseEqualsWhole)
{
    // Update and GetValue are reached through the base type.
    std::unique_ptr<CCRC32> crc = std::make_unique<CCRC32X>();
    crc->Update(reinterpret_cast<const uint8_t*>("1234"), 4);
    crc->Update(reinterpret_cast<const uint8_t*>("56789"), 5);
    // A null pointer with zero length adds nothing.
    crc->Update(nullptr, 0);
    EXPECT_EQ(crc->GetValue(), 0xCBF43926u);
    EXPECT_EQ(crc->GetValue(), 0xCBF43926u);
}
