/*
 * Feeds each chunk to both calculators. The CRC-16 takes every byte read, while the CRC-32 is fed
 * each chunk only past the head bytes still to skip. Reading stops skipTail bytes short of the
 * end, so neither sum sees the tail.
 */
#include "tamlo/filestream/ComputeFileCRCs.h"

#include "tamlo/filestream/FileStreamError.h"

#include "kivra/crc/CCRC16.h"
#include "kivra/crc/CCRC32X.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace Tamlo::FileStream
{

namespace
{
// Bounds the buffer: a 3 MiB stream is read as six 512 KiB reads through one 512 KiB buffer.
constexpr uint32_t ChunkSize = 512 * 1024;
}

FileStreamError ComputeFileCRCs(wxInputStream& stream, uint32_t skipHead, uint32_t skipTail,
                                uint16_t* crc16, int32_t* crc32)
{
    std::optional<Kivra::CRC::CCRC16> crc16Calc;
    std::unique_ptr<Kivra::CRC::CCRC32> crc32Calc;
    if (crc16 != nullptr)
    {
        crc16Calc.emplace();
    }
    if (crc32 != nullptr)
    {
        crc32Calc = std::make_unique<Kivra::CRC::CCRC32X>();
    }

    FileStreamError code = FSE_SUCCESS;
    // An unknown (negative) length counts as 0. Then only skipHead = skipTail = 0 passes the check
    // below, and the loop reads nothing.
    const wxFileOffset length = std::max<wxFileOffset>(stream.GetLength(), 0);
    const uint32_t size = static_cast<uint32_t>(length);
    // Widened to 64 bits so the sum cannot wrap: two skips of 0x80000000 add up to 2^32, which is
    // more than any 32-bit size.
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(skipHead) + skipTail)
    {
        // Skipping would run past the data: nothing sensible to sum.
        code = FSE_STREAM_READ;
    }
    else
    {
        const wxFileOffset position = stream.TellI();
        stream.SeekI(0);
        std::vector<uint8_t> buffer(std::min(size - skipTail, ChunkSize));
        uint32_t remaining = size - skipTail;
        uint32_t headLeft = skipHead;
        while (remaining > 0)
        {
            const uint32_t n = std::min(remaining, ChunkSize);
            stream.Read(buffer.data(), n);
            if (stream.LastRead() != n)
            {
                code = FSE_STREAM_READ;
                break;
            }
            if (crc16Calc)
            {
                crc16Calc->Update(buffer.data(), n);
            }
            // headLeft counts down across chunks. With skipHead at 700 KiB, the first 512 KiB
            // chunk gives the CRC-32 nothing and the second skips its first 188 KiB.
            const uint32_t skip = std::min(headLeft, n);
            headLeft -= skip;
            if (crc32Calc)
            {
                crc32Calc->Update(buffer.data() + skip, n - skip);
            }
            remaining -= n;
        }
        // Also reached after a short read, since the break only leaves the loop.
        stream.SeekI(position);
    }

    // The calculators exist exactly when these pointers are non-null, so the dereferences below
    // match the checks above.
    if (crc16 != nullptr)
    {
        *crc16 = crc16Calc->GetValue();
    }
    if (crc32 != nullptr)
    {
        *crc32 = static_cast<int32_t>(crc32Calc->GetValue());
    }
    return code;
}

} // namespace Tamlo::FileStream
