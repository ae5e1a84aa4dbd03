/*
 * Tests ComputeFileCRCs, which sums a stream's bytes into a CRC-16 and a CRC-32 after skipping a
 * given count at its start and at its end. It leaves the stream's position where it found it.
 */
#include "tamlo/filestream/ComputeFileCRCs.h"

#include "tamlo/filestream/FileStreamError.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>

using namespace Tamlo::FileStream;

TEST(ComputeFileCRCs, SumsBetweenTheSkippedPartsAndKeepsThePosition)
{
    const char text[] = "xx123456789yy";
    wxMemoryInputStream stream(text, 13);
    stream.SeekI(5);
    uint16_t crc16 = 0;
    int32_t crc32 = 0;
    // Skipping 2 bytes at each end of the 13 leaves only the nine digits to be summed.
    EXPECT_EQ(ComputeFileCRCs(stream, 2, 2, &crc16, &crc32), FSE_SUCCESS);
    EXPECT_EQ(crc32, static_cast<int32_t>(0xCBF43926)); // "123456789"
    EXPECT_EQ(stream.TellI(), 5);

    uint16_t whole = 0;
    wxMemoryInputStream digits(text + 2, 9);
    EXPECT_EQ(ComputeFileCRCs(digits, 0, 0, &whole, nullptr), FSE_SUCCESS);
    EXPECT_EQ(whole, 0x29B1);
}

TEST(ComputeFileCRCs, StreamShorterThanTheSkippedPartsIsNotRead)
{
    const unsigned char bytes[10] = {};
    wxMemoryInputStream stream(bytes, sizeof bytes);
    uint16_t crc16 = 0;
    int32_t crc32 = 1;
    // Ten bytes cannot hold the 24 + 2 skipped bytes, so nothing is read, yet both outputs are
    // still overwritten.
    EXPECT_EQ(ComputeFileCRCs(stream, 24, 2, &crc16, &crc32), FSE_STREAM_READ);
    EXPECT_EQ(crc16, 0xFFFF);
    EXPECT_EQ(crc32, 0);
}
