/*
 * Tests the reader of program files. Each case writes bytes into a fresh temporary folder, opens
 * them with CBINFileInputStream, and checks IsOk, the error code and its text, the data read, the
 * positions and the CMetaData record the stream fills. Version 0 files hold a 24-byte header, the
 * data and a 2-byte trailer. Version 1 files hold a 44-byte header and the data. Passing true as
 * the third constructor argument lets a file whose checksum fails still open, and its CRC-32 is
 * then worked out later through the record's hook.
 */
#include "tamlo/filestream/CBINFileInputStream.h"

#include "tamlo/filestream/FileStreamError.h"

#include "ProgramFixtures.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace Tamlo::FileStream;
using namespace TamloTest;
using namespace TestSupport;

namespace
{

// Reads in a single call of at most 100 bytes, which is enough for every program here, and keeps
// only as many bytes as LastRead reports.
std::vector<unsigned char> ReadAll(CBINFileInputStream& stream)
{
    std::vector<unsigned char> data(100);
    stream.Read(data.data(), data.size());
    data.resize(stream.LastRead());
    return data;
}

} // namespace

// Both fixture versions must give the same data and the same record. The record's time must come
// back as the modification time set on the file before opening.
TEST(CBINFileInputStream, ReadsBothVersionsOfTheFixture)
{
    TempFolder temp;
    for (const auto* bytes : {&FixtureVersion0, &FixtureVersion1})
    {
        // Each pass rewrites the same path. The name without its extension comes back as the
        // record's name, and the extension comes back as its tag.
        const wxString path = temp / "Kit 007.qvxk";
        WriteBytes(path, *bytes);
        const wxDateTime time(3, wxDateTime::Mar, 2024, 10, 20, 31);
        ASSERT_TRUE(wxFileName(path).SetTimes(&time, &time, nullptr));

        CMetaData meta;
        {
            // The record is checked after the stream is destroyed, when the record has no hook
            // left. With checking on at open, the CRC-32 must therefore already be stored in the
            // record.
            CBINFileInputStream stream(path, &meta);
            ASSERT_TRUE(stream.IsOk()) << GetFileStreamErrorText(stream.GetError());
            EXPECT_EQ(stream.GetError(), FSE_SUCCESS);
            // GetType is 1, and GetLength counts only the 8 data bytes, leaving out the header and
            // the trailer.
            EXPECT_EQ(stream.GetType(), 1);
            EXPECT_EQ(stream.GetLength(), 8);
            EXPECT_EQ(ReadAll(stream), FixtureData);
        }
        EXPECT_EQ(meta.GetName(), "Kit 007");
        EXPECT_EQ(meta.GetTag(), CTag("qvxk"));
        EXPECT_EQ(meta.GetBank(), 0x41);
        EXPECT_EQ(meta.GetProgram(), 7);
        EXPECT_EQ(meta.GetParam1(), 5);
        EXPECT_EQ(meta.GetParam2(), -1);
        EXPECT_EQ(meta.GetDataSize(), 8);
        EXPECT_EQ(meta.GetTime(), time);
        // The CRC-32 covers the data alone, not header and trailer.
        EXPECT_EQ(meta.GetCRC32(), FixtureDataCRC32);
    }
}

TEST(CBINFileInputStream, UnsetHeaderFieldsReadBackAsStored)
{
    TempFolder temp;
    std::vector<unsigned char> bytes = FixtureVersion0;
    // bank FF FF, program FF FF; the trailer is not checked here.
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0xFF;
    WriteBytes(temp / "p", bytes);
    CMetaData meta;
    // The changed bytes no longer match the trailer, so the stream is opened with true to let the
    // file open anyway.
    CBINFileInputStream stream(temp / "p", &meta, true);
    ASSERT_TRUE(stream.IsOk());
    // The same 0xFFFF reads back as 65535 for the bank but as -1 for the program, so the bank is
    // read unsigned and the program signed.
    EXPECT_EQ(meta.GetBank(), 65535);
    EXPECT_EQ(meta.GetProgram(), -1);
    EXPECT_EQ(meta.GetParam2(), -1);
}

TEST(CBINFileInputStream, EmptyProgram)
{
    TempFolder temp;
    // Keeps only the 24 header bytes. With the two trailer bytes the file is 26 bytes, the
    // smallest version 0 file, since 25 bytes is refused as too small.
    std::vector<unsigned char> bytes(FixtureVersion0.begin(), FixtureVersion0.begin() + 24);
    bytes.push_back(0x9A); // CRC-16 of the 24 header bytes, low byte first
    bytes.push_back(0x45);
    WriteBytes(temp / "empty", bytes);
    CMetaData meta;
    CBINFileInputStream stream(temp / "empty", &meta);
    ASSERT_TRUE(stream.IsOk()) << GetFileStreamErrorText(stream.GetError());
    EXPECT_EQ(meta.GetDataSize(), 0);
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_TRUE(ReadAll(stream).empty());
    // With no data there is no position 0 to seek to, so Seek fails with -1 while Tell stays at 0.
    EXPECT_EQ(stream.Seek(0), -1);
    EXPECT_EQ(stream.Tell(), 0);
}

TEST(CBINFileInputStream, ReadAndSeekStayInsideTheData)
{
    TempFolder temp;
    struct Case
    {
        int32_t version;
        wxFileOffset seekResult;
    };
    for (const Case& c : {Case{0, 33}, Case{1, 53}})
    {
        // The fixture's header is kept but followed by 10 new data bytes, and 10 bytes read back.
        // The length therefore comes from the file's size, not from the fixture's 8.
        const size_t header = c.version == 1 ? 44 : 24;
        std::vector<unsigned char> bytes(c.version == 1 ? FixtureVersion1 : FixtureVersion0);
        bytes.resize(header);
        for (unsigned char i = 0; i < 10; ++i)
        {
            bytes.push_back(i);
        }
        // Only version 0 has a trailer. Its two zero bytes are not checked, because the stream
        // opens with true.
        bytes.resize(bytes.size() + (c.version == 1 ? 0 : 2));
        WriteBytes(temp / "ten", bytes);

        CMetaData meta;
        CBINFileInputStream stream(temp / "ten", &meta, true);
        ASSERT_TRUE(stream.IsOk());
        std::vector<unsigned char> buffer(100);
        // One request for 100 bytes yields the 10 data bytes, since reads stop at the end of the
        // data and never run into the trailer.
        EXPECT_EQ(stream.Read(buffer.data(), 100).LastRead(), 10u);
        EXPECT_EQ(buffer[9], 9);
        EXPECT_EQ(stream.Read(buffer.data(), 100).LastRead(), 0u);
        // Seek takes only positions inside the data, 0 to 9. Both 10 and -1 fail with -1.
        EXPECT_EQ(stream.Seek(10), -1);
        EXPECT_EQ(stream.Seek(-1), -1);
        // Seek returns the file offset with the header included, while Tell reports the data
        // position: 24 + 9 = 33 for version 0 and 44 + 9 = 53 for version 1.
        EXPECT_EQ(stream.Seek(9), c.seekResult);
        EXPECT_EQ(stream.Tell(), 9);
        EXPECT_EQ(stream.Read(buffer.data(), 100).LastRead(), 1u);
        EXPECT_EQ(buffer[0], 9);
    }
}

TEST(CBINFileInputStream, DamagedFilesAreRefusedWithTheirCode)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int32_t code;
        const char* text;
    };
    // Takes the vector by value, so each case changes its own copy of the shared fixture.
    auto changed = [](std::vector<unsigned char> bytes, size_t at, unsigned char value)
    {
        bytes[at] = value;
        return bytes;
    };
    auto cut = [](std::vector<unsigned char> bytes, size_t size)
    {
        bytes.resize(size);
        return bytes;
    };
    const char* const checksum = "Checksum error (File seems broken)";
    // Byte 3 lies in the magic tag, byte 4 holds the version and byte 20 a header field. Bytes 27
    // and 50 are data, 33 is in the version 0 trailer and 24 holds the version 1 CRC-32. A 25-byte
    // file is one short of the 26 an empty version 0 file needs, and 30 bytes is short of a
    // version 1 header. At 33 bytes the file is large enough, so only its checksum refuses it.
    const std::vector<Case> cases = {
        {"25 bytes", cut(FixtureVersion0, 25), FSE_TOO_SMALL, "File is too small"},
        {"empty", {}, FSE_TOO_SMALL, "File is too small"},
        {"wrong magic", changed(cut(FixtureVersion0, 26), 3, 'X'), FSE_TAG, "Tag error"},
        {"version 2", changed(FixtureVersion0, 4, 2), FSE_VERSION, "Unsupported version"},
        {"version 1 in 30 bytes", cut(FixtureVersion1, 30), FSE_TOO_SMALL, "File is too small"},
        {"data byte changed", changed(FixtureVersion0, 27, 0x41), FSE_CHECKSUM, checksum},
        {"header byte changed", changed(FixtureVersion0, 20, 6), FSE_CHECKSUM, checksum},
        {"trailer changed", changed(FixtureVersion0, 33, 0x30), FSE_CHECKSUM, checksum},
        {"version 1 data changed", changed(FixtureVersion1, 50, 0), FSE_CHECKSUM, checksum},
        {"version 1 CRC changed", changed(FixtureVersion1, 24, 0x94), FSE_CHECKSUM, checksum},
        {"version 0 cut short", cut(FixtureVersion0, 33), FSE_CHECKSUM, checksum},
    };
    TempFolder temp;
    for (const Case& c : cases)
    {
        WriteBytes(temp / "damaged", c.bytes);
        CMetaData meta;
        CBINFileInputStream stream(temp / "damaged", &meta);
        EXPECT_FALSE(stream.IsOk()) << c.what;
        EXPECT_EQ(stream.GetError(), c.code) << c.what;
        EXPECT_EQ(GetFileStreamErrorText(stream.GetError()), c.text) << c.what;
    }
}

TEST(CBINFileInputStream, MissingFileIsAFileError)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta;
    // No file exists at this name, so the open fails, and GetLength gives -1 when no file was
    // opened.
    CBINFileInputStream stream(temp / "missing", &meta);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(GetFileStreamErrorText(stream.GetError()), "File error");
    EXPECT_EQ(stream.GetLength(), -1);
}

TEST(CBINFileInputStream, BaseReportsAMissingFileOnlyThroughIsOk)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta;
    // A subclass that supplies only GetType lets the base class be tested without the format's own
    // checks.
    struct Plain : CVaskFileInputStreamBase
    {
        using CVaskFileInputStreamBase::CVaskFileInputStreamBase;
        int32_t GetType() const override { return 0; }
    };
    Plain stream(temp / "missing", &meta);
    EXPECT_FALSE(stream.IsOk());
    // The file that did not open is not touched: no read, no position.
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1).LastRead(), 0u);
    EXPECT_EQ(stream.Seek(0), wxInvalidOffset);
    EXPECT_EQ(stream.Tell(), wxInvalidOffset);
    EXPECT_EQ(stream.GetLength(), wxInvalidOffset);
}

TEST(CBINFileInputStream, UnverifiedDamagedFileHasNoCRC)
{
    TempFolder temp;
    std::vector<unsigned char> bytes = FixtureVersion0;
    // Byte 33 is the last trailer byte of the 34-byte version 0 file, so only the CRC-16 check
    // fails while the data stays intact.
    bytes[33] ^= 1;
    WriteBytes(temp / "damaged", bytes);
    CMetaData meta;
    {
        CBINFileInputStream stream(temp / "damaged", &meta, true);
        ASSERT_TRUE(stream.IsOk());
        // The record's hook points at the stream while it is open and is null once the stream is
        // destroyed.
        EXPECT_EQ(meta.GetCRCHook(), &stream);
        // A failed CRC-16 check withholds the CRC-32. GetCRC32, Compute and Verify all report
        // failure, and Compute gives -1 as the value.
        EXPECT_EQ(meta.GetCRC32(), -1);
        int32_t crc = 0;
        EXPECT_EQ(stream.Compute(&crc), FSE_CHECKSUM);
        EXPECT_EQ(crc, -1);
        EXPECT_FALSE(stream.Verify());
    }
    EXPECT_EQ(meta.GetCRCHook(), nullptr);
}

TEST(CBINFileInputStream, UnverifiedGoodFileComputesItsCRCOnDemand)
{
    TempFolder temp;
    WriteBytes(temp / "good", FixtureVersion0);
    CMetaData meta;
    CBINFileInputStream stream(temp / "good", &meta, true);
    ASSERT_TRUE(stream.IsOk());
    // No CRC-32 was stored at open, so GetCRC32 gets it through the stream acting as the hook. The
    // three ways of asking all agree.
    EXPECT_EQ(meta.GetCRC32(), FixtureDataCRC32);
    EXPECT_EQ(stream.ComputeDataCRC32(), FixtureDataCRC32);
    int32_t crc = 0;
    EXPECT_EQ(stream.Compute(&crc), FSE_SUCCESS);
    EXPECT_EQ(crc, FixtureDataCRC32);
    // Checksum passes leave the data position alone.
    EXPECT_EQ(ReadAll(stream), FixtureData);
}

// Given the file open, the reader checks and reads that file, its time too,
// whatever stands at its path by then; the path only names it. A file that
// did not open is a file error.
TEST(CBINFileInputStream, ReadsTheFileItWasGivenNotTheOneAtItsPath)
{
    TempFolder temp;
    const wxString path = temp / "Kit 007.qvxk";
    WriteBytes(path, FixtureVersion0);
    const wxDateTime time(3, wxDateTime::Mar, 2024, 10, 20, 31);
    ASSERT_TRUE(wxFileName(path).SetTimes(&time, &time, nullptr));
    // The descriptor is opened before the rename, so it keeps referring to the original file even
    // after the file moves.
    Tamlo::FS::CFileDescriptor file(open(path.fn_str(), O_RDONLY));
    ASSERT_EQ(0, rename(path.fn_str(), (temp / "moved").fn_str()));
    std::vector<unsigned char> other = FixtureVersion0;
    // Byte 30 is a data byte, so the file newly put at the path would fail its checksum if it were
    // read.
    other[30] ^= 1;
    WriteBytes(path, other);

    CMetaData meta;
    {
        CBINFileInputStream stream(std::move(file), path, &meta);
        ASSERT_TRUE(stream.IsOk()) << GetFileStreamErrorText(stream.GetError());
        EXPECT_EQ(ReadAll(stream), FixtureData);
    }
    EXPECT_EQ(meta.GetName(), "Kit 007");
    EXPECT_EQ(meta.GetTime(), time);

    wxLogNull quiet;
    CMetaData none;
    // A default descriptor opens nothing, so the stream fails with FSE_FILE whatever stands at the
    // path.
    const CBINFileInputStream closed(Tamlo::FS::CFileDescriptor(), path, &none);
    EXPECT_FALSE(closed.IsOk());
    EXPECT_EQ(closed.GetError(), FSE_FILE);
}
