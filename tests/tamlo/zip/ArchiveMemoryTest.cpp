// Cases that watch what reading an archive asks of memory. They need the
// allocation ceiling, which replaces the global operator new and delete of
// the whole program, so they live in a program of their own: the other
// archive tests keep the allocator that AddressSanitizer checks.
#include "tamlo/zip/ArchiveDirectory.h"
#include "tamlo/zip/CZip.h"

#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CDescriptorInputStream.h"

#include "ProgressLog.h"
#include "allocation_ceiling.h"
#include "raw_zip.h"
#include "temp_folder.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Tamlo::Zip;
using namespace TamloTest;
using namespace TestSupport;
namespace fs = std::filesystem;

TEST(ArchiveDirectory, HugeDirectoryClaimsAreRefusedWithoutTakingTheirSize)
{
    // Above this, an allocation is refused, so that a reader which takes
    // the claimed size cannot take gigabytes here.
    constexpr size_t ceiling = 1024 * 1024;
    TempFolder temp;
    const wxString path = temp / "huge.zip";
    const uint64_t all = UINT64_MAX;
    const struct
    {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"100,000,000 bytes", [&] { return WriteSparseArchive(path, 100000000u); }},
        {"1,000,000,000 bytes", [&] { return WriteSparseArchive(path, 1000000000u); }},
        {"4,000,000,000 bytes", [&] { return WriteSparseArchive(path, 4000000000u); }},
        {"zip64: 2^64 - 1 entries",
         [&] { return WriteBytes(path, Zip64Claim(all, std::nullopt, std::nullopt)), true; }},
        {"zip64: 2^64 - 1 bytes",
         [&] { return WriteBytes(path, Zip64Claim(std::nullopt, all, std::nullopt)), true; }},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.write()) << c.what;
        int error = 0;
        CDescriptorInputStream in(Tamlo::FS::OpenRegularFile(path, error));
        ASSERT_TRUE(in.IsOk()) << c.what;
        std::vector<StoredEntry> records;
        bool read = false;
        const AllocationCeiling refuseLarger(ceiling);
        EXPECT_NO_THROW(read = ReadDirectory(in, {CZip::MaxEntries, 0}, wxConvUTF8, records))
            << c.what;
        EXPECT_FALSE(read) << c.what;
        EXPECT_LT(refuseLarger.Largest(), ceiling) << c.what;
    }
}

TEST(CZipUnpack, DeepNamesCostWhatTheDirectoryHolds)
{
    // 1000 entries of about 4,000 bytes, each below 2,000 folders of its
    // own: names that files can have, in an archive of 8 MB. Building each
    // folder of each name as a string of its own would take about 16 GB.
    TempFolder temp;
    const wxString target = temp / "t";
    std::vector<RawEntry> entries(1000);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        std::string name = wxString::Format("%03d/", int(i)).ToStdString();
        for (int level = 1; level < 2000; ++level)
        {
            name += "a/";
        }
        entries[i].name = name + "f";
    }
    ASSERT_LT(target.utf8_str().length() + 1 + entries[0].name.length(), size_t(PATH_MAX))
        << "the test's temporary folder leaves no room for the names";
    WriteBytes(temp / "deep.zip", BuildRawZip(entries));

    ProgressLog progress;
    CZip zip(temp / "deep.zip", &progress);
    int32_t result = CZip::Done;
    {
        // The check holds about 40 MB at its peak. A request past the budget
        // is refused, so that a check that costs the square of a name fails
        // here in a second instead of taking gigabytes.
        const AllocationCeiling small(1024 * 1024, 100 * 1024 * 1024);
        EXPECT_NO_THROW(result = UnzipInto(zip, target, {50, 332, true}));
    }
    // Every check ran: only the caller's limit on files refuses it.
    EXPECT_EQ(result, CZip::Failed);
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::TooManyFiles);
    EXPECT_EQ(zip.GetFileCount(), 1000u);
    EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "t"));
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
        EXPECT_NO_THROW(result = UnzipInto(zip, temp / "out"));
        EXPECT_GT(shortOfMemory.Largest(), 4096u);
    }
    EXPECT_EQ(result, CZip::Failed);
    EXPECT_EQ(zip.GetProblem(), CZip::Problem::CannotRead);
    EXPECT_EQ(zip.GetReason(), wxSysErrorMsgStr(ENOMEM));
    EXPECT_TRUE(IsEmptyFolder(temp.FsPath() / "out"));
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

// A block grown past the ceiling, or past the budget, is refused as a
// system short of memory refuses it, and stays as it was.
TEST(AllocationCeiling, RefusesToGrowABlockPastTheCeilingOrTheBudget)
{
    if (!AllocationCeiling::RefusesMalloc())
    {
        GTEST_SKIP() << "the sanitizer owns malloc here";
    }
    // Called through a pointer that the compiler cannot see through.
    void* (*volatile reallocate)(void*, size_t) = std::realloc;
    const struct
    {
        const char* what;
        size_t ceiling;
        size_t budget;
    } cases[] = {{"past the ceiling", 4096, 1024 * 1024}, {"past the budget", 1024 * 1024, 4096}};
    for (const auto& c : cases)
    {
        char* block = static_cast<char*>(std::malloc(16));
        ASSERT_NE(block, nullptr);
        std::memcpy(block, "fifteen letters", 16);
        {
            const AllocationCeiling ceiling(c.ceiling, c.budget);
            errno = 0;
            EXPECT_EQ(reallocate(block, 64 * 1024), nullptr) << c.what;
            EXPECT_EQ(errno, ENOMEM) << c.what;
            EXPECT_EQ(ceiling.Largest(), 64u * 1024) << c.what;
            void* grown = reallocate(block, 2048);
            ASSERT_NE(grown, nullptr) << c.what;
            block = static_cast<char*>(grown);
        }
        EXPECT_STREQ(block, "fifteen letters") << c.what;
        std::free(block);
    }
}

TEST(AllocationCeiling, CountsTheToolkitsOwnBuffers)
{
    // The name checks convert names through buffers that the toolkit takes
    // with malloc: a check that copied a prefix per folder through them
    // must show in the peak as much as one through strings.
    const wxString name('a', 4000);
    const struct
    {
        const char* what;
        std::function<wxCharBuffer()> copy;
    } cases[] = {
        {"UTF-8 copies", [&] { return wxCharBuffer(name.utf8_str()); }},
        {"file-name copies", [&] { return wxCharBuffer(name.fn_str()); }},
    };
    for (const auto& c : cases)
    {
        std::vector<wxCharBuffer> held;
        held.reserve(1000);
        const AllocationCeiling ceiling(1024 * 1024);
        for (int i = 0; i < 1000; ++i)
        {
            held.push_back(c.copy());
        }
        EXPECT_GE(ceiling.Peak(), 1000u * 4000) << c.what;
    }
}
