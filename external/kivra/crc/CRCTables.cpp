/*
 * Builds both CRC lookup tables at compile time: each entry is one byte put through eight
 * polynomial division steps.
 */
#include "kivra/crc/CRCTables.h"

namespace Kivra::CRC
{

namespace
{

constexpr std::array<uint16_t, 256> MakeCRC16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
    {
        // Byte i starts at the top of 16 bits; bits above 16 never reach bit 15, and the cast
        // drops them.
        unsigned c = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}

constexpr std::array<uint32_t, 256> MakeCRC32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // In the reflected form the byte enters at the bottom, and bits leave from bit 0.
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

} // namespace

// Declared extern in the header, so these keep external linkage.
constexpr std::array<uint16_t, 256> CRC16Table = MakeCRC16Table();
constexpr std::array<uint32_t, 256> CRC32Table = MakeCRC32Table();

// Checks two entries, so a broken generator fails the build.
static_assert(CRC16Table[1] == 0x1021 && CRC16Table[255] == 0x1EF0);
static_assert(CRC32Table[1] == 0x77073096u && CRC32Table[255] == 0x2D02EF8Du);

} // namespace Kivra::CRC
