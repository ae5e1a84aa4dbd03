// Cases that watch what reading an archive asks of memory. They need the
// allocation ceiling, which replaces the global operator new and delete of
// the whole program, so they live in a program of their own: the other
// archive tests keep the allocator that AddressSanitizer checks.
#include "tamlo/zip/ArchiveRules.h"
#include "tamlo/zip/CZip.h"

#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CDescriptorInputStream.h"

#include "ProgressLog.h"
#include "allocation_ceiling.h"
#include "raw_zip.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tamlo::Zip;
using namespace TamloTest;
using namespace TestSupport;
namespace fs = std::filesystem;

TEST(ArchiveRules, HugeDirectoryClaimsAreRefusedWithoutTakingTheirSize)
{
    // Above this, an allocation is refused, so that a reader which takes
    // the claimed size cannot take gigabytes here.
    constexpr size_t ceiling = 1024 * 1024;
    TempFolder temp;
    for (const uint32_t claim : {100000000u, 1000000000u, 4000000000u})
    {
        const wxString path = temp / "huge.zip";
        ASSERT_TRUE(WriteSparseArchive(path, claim)) << claim;
        int error = 0;
        CDescriptorInputStream in(Tamlo::FS::OpenRegularFile(path, error));
        ASSERT_TRUE(in.IsOk()) << claim;
        std::vector<std::string> names;
        bool read = false;
        const AllocationCeiling refuseLarger(ceiling);
        EXPECT_NO_THROW(read = ReadStoredNames(in, CZip::MaxEntries, names)) << claim;
        EXPECT_FALSE(read) << claim;
        EXPECT_LT(refuseLarger.Largest(), ceiling) << claim;
    }
}

TEST(CZipUnpack, MemoryThatRunsShortIsToldAsTheSystemsFailure)
{
    TempFolder temp;
    RawEntry entry;
    entry.name = "a";
    entry.data.resize(5000);
    WriteBytes(temp / "bank.zip", BuildRawZip({entry}));
    ProgressLog progress;
    CZip zip(temp / "bank.zip", &progress);
    int32_t result = CZip::Done;
    {
        // The first request above the ceiling is the read of the archive's
        // last 5 KB, where its end record is looked for: before anything is
        // written, so no output folder may be there.
        const AllocationCeiling shortOfMemory(4096);
        EXPECT_NO_THROW(result = zip.Unzip(temp / "out"));
        EXPECT_GT(shortOfMemory.Largest(), 4096u);
    }
    EXPECT_EQ(result, CZip::Failed);
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotRead);
    EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(ENOMEM));
    EXPECT_FALSE(fs::exists(temp.FsPath() / "out"));
}

TEST(AllocationCeiling, CountsWhatIsHeldAndRefusesPastTheBudget)
{
    const AllocationCeiling budget(1024 * 1024, 64 * 1024);
    std::vector<std::vector<char>> held;
    EXPECT_NO_THROW(for (int i = 0; i < 8; ++i) held.emplace_back(4096));
    EXPECT_GE(budget.Peak(), 8u * 4096);
    EXPECT_THROW(held.emplace_back(64 * 1024), std::bad_alloc);
    held.clear();
    EXPECT_NO_THROW(held.emplace_back(32 * 1024));
}
