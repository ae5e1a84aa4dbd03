/*
 * Tests the writer of program files. Each case writes through CBINFileOutputStream into a fresh
 * temporary folder, then checks the bytes on disk, the error codes and system errors, and how
 * CBINFileInputStream judges the result. The writer leaves 24 zero bytes where the header goes and
 * appends the data after them. Only Close fills in the header, adds the version 0 CRC-16 trailer
 * and sets the file's time from the record. GetSystemError holds the errno of the system call that
 * failed, and 0 when none did, whatever errno held before.
 */
#include "tamlo/filestream/CBINFileOutputStream.h"

#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/filestream/FileStreamError.h"

#include "ProgramFixtures.h"
#include "file_size_limit.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using namespace Tamlo::FileStream;
using namespace TamloTest;
using namespace TestSupport;

namespace
{

// Writes the data in one call and returns what Close reports. The checks inside record failures
// but do not stop the caller.
bool WriteProgram(const wxString& path, CMetaData& meta, int32_t version,
                  const std::vector<unsigned char>& data)
{
    CBINFileOutputStream stream(path, &meta, version);
    EXPECT_TRUE(stream.IsOk());
    stream.Write(data.data(), data.size());
    EXPECT_EQ(stream.LastWrite(), data.size());
    return stream.Close();
}

// Opens the file with checking on and returns only the error code, with the toolkit's log silenced
// for failed opens.
int32_t ReadError(const wxString& path)
{
    wxLogNull quiet;
    CMetaData meta;
    CBINFileInputStream stream(path, &meta);
    return stream.GetError();
}

} // namespace

TEST(CBINFileOutputStream, WritesTheFixtureByteForByte)
{
    TempFolder temp;
    struct Case
    {
        int32_t version;
        const std::vector<unsigned char>* bytes;
    };
    // Version 1 computes the CRC-32 from the data, the record having none.
    for (const Case& c : {Case{0, &FixtureVersion0}, Case{1, &FixtureVersion1}})
    {
        CMetaData meta = FixtureRecord();
        EXPECT_TRUE(WriteProgram(temp / "p", meta, c.version, FixtureData));
        EXPECT_EQ(ReadBytes(temp / "p"), *c.bytes) << "version " << c.version;
    }
}

TEST(CBINFileOutputStream, UnsetFieldsAreWrittenAsAllOnes)
{
    TempFolder temp;
    CMetaData meta;
    // An empty program from a fresh record makes a 26-byte file: the 24-byte header and the CRC-16
    // trailer, with no data between them.
    EXPECT_TRUE(WriteProgram(temp / "p", meta, 0, {}));
    const std::vector<unsigned char> bytes = ReadBytes(temp / "p");
    ASSERT_EQ(bytes.size(), 26u);
    // Of bytes 8 to 23, the first four are zero and the rest are all 0xFF, yet the reader still
    // accepts the file.
    const std::vector<unsigned char> fields(bytes.begin() + 8, bytes.begin() + 24);
    const std::vector<unsigned char> expected = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(ReadError(temp / "p"), FSE_SUCCESS);
}

TEST(CBINFileOutputStream, PositionsLeaveTheHeaderOutLengthDoesNot)
{
    TempFolder temp;
    CMetaData meta;
    const std::vector<unsigned char> data(10, 0x33);
    CBINFileOutputStream stream(temp / "p", &meta);
    stream.Write(data.data(), data.size());
    // Tell counts only the data, 10 bytes, while GetLength adds the 24-byte header for 34. Close
    // then adds the 2 trailer bytes for 36, the version 0 layout that a stream gets by default.
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_EQ(stream.GetLength(), 34);
    EXPECT_EQ(stream.GetType(), 1);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadBytes(temp / "p").size(), 36u);
}

TEST(CBINFileOutputStream, UnknownVersionWritesVersion0)
{
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    // The writer does not know version 2 and falls back to the version 0 layout.
    EXPECT_TRUE(WriteProgram(temp / "p", meta, 2, FixtureData));
    EXPECT_EQ(ReadBytes(temp / "p"), FixtureVersion0);
}

TEST(CBINFileOutputStream, Version1TakesTheRecordsCRCAsItIs)
{
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    meta.SetCRC32(0x12345678);
    EXPECT_TRUE(WriteProgram(temp / "p", meta, 1, FixtureData));
    const std::vector<unsigned char> bytes = ReadBytes(temp / "p");
    // The version 1 CRC-32 sits at bytes 24 to 27, low byte first, so 0x12345678 is stored as 78
    // 56 34 12.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 24, bytes.begin() + 28),
              (std::vector<unsigned char>{0x78, 0x56, 0x34, 0x12}));
}

TEST(CBINFileOutputStream, Version1CopyAsksTheOpenReaderForTheCRC)
{
    TempFolder temp;
    WriteBytes(temp / "in", FixtureVersion0);
    CMetaData meta;
    // Opened with checking off, the reader stores no CRC-32 and acts as the record's hook. The
    // writer must therefore ask the reader, which stays open until the program has been written.
    CBINFileInputStream in(temp / "in", &meta, true);
    ASSERT_TRUE(in.IsOk());
    std::vector<unsigned char> data(8);
    in.Read(data.data(), data.size());
    EXPECT_TRUE(WriteProgram(temp / "out", meta, 1, data));
    EXPECT_EQ(ReadBytes(temp / "out"), FixtureVersion1);
}

TEST(CBINFileOutputStream, SetsTheRecordsTime)
{
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    const wxDateTime time(1, wxDateTime::Feb, 2023, 4, 5, 7);
    meta.SetTime(time);
    EXPECT_TRUE(WriteProgram(temp / "p", meta, 0, FixtureData));
    // Close sets the file's modification time to the record's time.
    EXPECT_EQ(wxFileName(temp / "p").GetModificationTime(), time);
}

TEST(CBINFileOutputStream, WithoutCloseThereIsNoHeaderAndNoTrailer)
{
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    {
        CBINFileOutputStream stream(temp / "p", &meta);
        stream.Write(FixtureData.data(), FixtureData.size());
    }
    const std::vector<unsigned char> bytes = ReadBytes(temp / "p");
    // Destroying the stream without Close leaves the 24 reserved zero bytes before the 8 data
    // bytes and no trailer, so the reader refuses the file by its tag.
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 24),
              std::vector<unsigned char>(24, 0));
    EXPECT_EQ(ReadError(temp / "p"), FSE_TAG);

    {
        // A stream destroyed at once leaves an empty file, without even the header space written.
        CBINFileOutputStream stream(temp / "nothing", &meta);
    }
    EXPECT_TRUE(ReadBytes(temp / "nothing").empty());
    EXPECT_EQ(ReadError(temp / "nothing"), FSE_TOO_SMALL);
}

TEST(CBINFileOutputStream, FileThatCannotBeCreated)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta;
    // The folder "missing" does not exist, so the file cannot be created.
    CBINFileOutputStream stream(temp / "missing/p", &meta);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(GetFileStreamErrorText(stream.GetError()), "File error");
    EXPECT_EQ(stream.GetSystemError(), 0);
    // AppendCRC16 on a stream that has no file gives FSE_STREAM.
    EXPECT_EQ(stream.AppendCRC16(), FSE_STREAM);
    // No system call was made, so none tells why: whatever errno held
    // before is no reason.
    errno = EIO;
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(stream.GetSystemError(), 0);
    // Writing to a stream that never opened writes nothing and sets no system error, even with
    // errno preset.
    CBINFileOutputStream written(temp / "missing/q", &meta);
    errno = EIO;
    written.Write(FixtureData.data(), FixtureData.size());
    EXPECT_EQ(written.LastWrite(), 0u);
    EXPECT_EQ(written.GetSystemError(), 0);
}

TEST(CBINFileOutputStream, ShortWriteFailsCloseAndLeavesNoValidFile)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    // 64 KiB of data against a 1000-byte file size limit forces a short write that fails with
    // EFBIG.
    const std::vector<unsigned char> data(64 * 1024, 0x55);
    {
        CBINFileOutputStream stream(temp / "p", &meta);
        {
            const FileSizeLimit limit(1000);
            stream.Write(data.data(), data.size());
        }
        EXPECT_LT(stream.LastWrite(), data.size());
        EXPECT_EQ(stream.GetSystemError(), EFBIG);
        // There would be room for header and trailer now.
        EXPECT_FALSE(stream.Close());
        // Close keeps the earlier write's error code and system error instead of replacing them.
        EXPECT_EQ(stream.GetError(), FSE_STREAM_WRITE);
        EXPECT_EQ(stream.GetSystemError(), EFBIG);
    }
    EXPECT_NE(ReadError(temp / "p"), FSE_SUCCESS);
}

// Check bytes that find no room (a file size limit just past the data)
// fail Close: the file has no valid checksum.
TEST(CBINFileOutputStream, CheckBytesThatCannotBeStoredFailClose)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    CBINFileOutputStream stream(temp / "p", &meta);
    stream.Write(FixtureData.data(), FixtureData.size());
    {
        // The limit is 24 + 8 = 32 bytes. Close can fill the header within the existing size but
        // cannot append the 2-byte trailer, so the file stays at 32 bytes and fails its checksum.
        const FileSizeLimit limit(24 + FixtureData.size());
        EXPECT_FALSE(stream.Close());
    }
    EXPECT_EQ(GetFileStreamErrorText(stream.GetError()), "Stream close error");
    EXPECT_EQ(stream.GetSystemError(), EFBIG);
    EXPECT_EQ(ReadBytes(temp / "p").size(), 24 + FixtureData.size());
    EXPECT_EQ(ReadError(temp / "p"), FSE_CHECKSUM);
}

TEST(CBINFileOutputStream, FailedCloseFailsClose)
{
    if (!std::filesystem::exists("/dev/full"))
    {
        GTEST_SKIP() << "no /dev/full";
    }
    wxLogNull quiet;
    CMetaData meta = FixtureRecord();
    // Opening /dev/full succeeds and writes to it fail with ENOSPC, so the failure shows up only
    // at Close.
    CBINFileOutputStream stream("/dev/full", &meta);
    ASSERT_TRUE(stream.IsOk());
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(GetFileStreamErrorText(stream.GetError()), "Stream close error");
    EXPECT_EQ(stream.GetSystemError(), ENOSPC);
}

// A file that is open, but not for writing, makes no stream, and says why;
// one written whole has no failure to tell, whatever errno held before.
TEST(CBINFileOutputStream, SaysWhyAStreamCannotBeMade)
{
    wxLogNull quiet;
    TempFolder temp;
    CMetaData meta = FixtureRecord();
    WriteBytes(temp / "p", {1, 2, 3});
    // A descriptor opened read-only is refused with EINVAL, and Close on that stream fails.
    CBINFileOutputStream readOnly(
        Tamlo::FS::CFileDescriptor(::open((temp / "p").fn_str(), O_RDONLY)), temp / "p", &meta);
    EXPECT_FALSE(readOnly.IsOk());
    EXPECT_EQ(readOnly.GetSystemError(), EINVAL);
    EXPECT_FALSE(readOnly.Close());

    CBINFileOutputStream written(temp / "q", &meta);
    // The EIO preset here must not show up in GetSystemError after a successful write and close.
    errno = EIO;
    written.Write(FixtureData.data(), FixtureData.size());
    EXPECT_TRUE(written.Close());
    EXPECT_EQ(written.GetSystemError(), 0);
}

// Written through the descriptor it was given, the file gets its header,
// check bytes and times, wherever its path leads by then: a file put at the
// path meanwhile is not touched.
TEST(CBINFileOutputStream, FinishesTheFileItWasGivenNotTheOneAtItsPath)
{
    TempFolder temp;
    const wxString path = temp / "p";
    CMetaData meta = FixtureRecord();
    const wxDateTime time(1, wxDateTime::Feb, 2023, 4, 5, 7);
    meta.SetTime(time);
    // O_EXCL makes sure the file is newly created. The stream keeps the descriptor, so after the
    // rename it finishes the moved file.
    CBINFileOutputStream stream(
        Tamlo::FS::CFileDescriptor(open(path.fn_str(), O_RDWR | O_CREAT | O_EXCL, 0600)), path,
        &meta);
    ASSERT_TRUE(stream.IsOk());
    stream.Write(FixtureData.data(), FixtureData.size());
    ASSERT_EQ(0, rename(path.fn_str(), (temp / "moved").fn_str()));
    const std::vector<unsigned char> other = {'o', 't', 'h', 'e', 'r'};
    WriteBytes(path, other);
    // Records the time of the file now at the path, to show that Close leaves that file untouched.
    const wxDateTime otherTime = wxFileName(path).GetModificationTime();

    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadBytes(temp / "moved"), FixtureVersion0);
    EXPECT_EQ(wxFileName(temp / "moved").GetModificationTime(), time);
    EXPECT_EQ(ReadBytes(path), other);
    EXPECT_EQ(wxFileName(path).GetModificationTime(), otherTime);
}
