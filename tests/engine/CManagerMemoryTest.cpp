// Cases that watch what a transfer asks of memory. They need the allocation
// ceiling, which replaces the global operator new and delete of the whole
// program, so they live in a program of their own: the other engine tests
// keep the allocator that AddressSanitizer checks.
#include "engine/CManager.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "queue/BankFileType.h"

#include "CRecordingProgress.h"
#include "CSimulatedPort.h"
#include "DeepArchive.h"
#include "allocation_ceiling.h"
#include "event_loop.h"
#include "system_temp_folder.h"
#include "unpaced_timing.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstddef>
#include <limits>

// A deep archive's names are held a few times over while it is checked,
// unpacked, listed and sent, as wide strings: its send may hold what a flat
// bank's send holds and a few bytes more for each byte that the folders add
// to the archive. Walking the folders one open folder after another keeps
// it so; a folder held open, or a path built anew, at every level of 1,500
// would take many times more.
TEST(CManagerMemory, ProgramsDeepInFoldersTakeLittleMoreThanAFlatBank)
{
    TestSupport::SystemTempFolder folder;
    const wxString flat = WriteDeepKitArchive(folder.Path(), 0);
    const wxString deep = WriteDeepKitArchive(folder.Path(), 1500);
    ASSERT_FALSE(flat.empty() || deep.empty());
    Sim::CInstrument instrument;
    Sim::CSimulatedPort port{instrument};
    CRecordingProgress progress;
    Protocol::ProgDump::CInstrumentRecord record;
    CManager manager(&port, &progress, record, TestSupport::UnpacedTiming());
    // The most bytes held at once during the send; past the budget a
    // request is refused, and the send fails rather than take more.
    const auto peakOfSend = [&](const wxString& archive, std::size_t budget)
    {
        const TestSupport::AllocationCeiling ceiling(std::numeric_limits<std::size_t>::max(),
                                                     budget);
        manager.SendBank(Queue::kKitFiles, archive, 0);
        EXPECT_TRUE(TestSupport::RunEventLoopUntil([&] { return !progress.Transferring(); }));
        EXPECT_EQ("50 Kits sent to Bank A.", progress.status) << archive;
        return ceiling.Peak();
    };
    const std::size_t flatPeak = peakOfSend(flat, std::numeric_limits<std::size_t>::max());
    const std::size_t added =
        std::size_t((wxFileName::GetSize(deep) - wxFileName::GetSize(flat)).GetValue());
    const std::size_t budget = flatPeak + 8 * added;
    EXPECT_LE(peakOfSend(deep, budget), budget) << "flat: " << flatPeak << ", added: " << added;
}
