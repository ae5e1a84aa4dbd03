#include "queue/CProgramFolderReader.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CHeldFolder.h"

#include "program_files.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ByteVector;

class CProgramFolderReaderTest : public testing::Test
{
protected:
    void Program(const wxString& name, int program)
    {
        ASSERT_TRUE(TestSupport::WriteProgramFile(m_folder.Path() + "/" + name, "qvxk", 0x40,
                                                  program, 0,
                                                  TestSupport::PatternBytes(247, program)));
    }

    TestSupport::TempFolder m_folder;
    // The folder as a send holds it, open since it was made.
    const Tamlo::FS::CFileDescriptor m_open{
        open(m_folder.Path().fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const Tamlo::FS::CHeldFolder m_held{m_open.Get(), m_folder.Path()};
};

// Every file is read once, whole, in the folder that holds it; the list is
// sorted by path and leaves hidden entries out. A file that cannot be read
// as a program file is kept with the reader's words, and a FIFO does not
// wait for a writer. The data of a program longer than any that can be
// sent is not kept: the check refuses it by its length.
TEST_F(CProgramFolderReaderTest, ReadsEveryFileOnceSortedByPath)
{
    ASSERT_TRUE(wxMkdir(m_folder.Path() + "/b"));
    ASSERT_TRUE(wxMkdir(m_folder.Path() + "/.hidden-folder"));
    Program("b/Kit 001.qvxk", 1);
    Program("Kit 000.qvxk", 0);
    Program("c.qvxk", 2);
    TestSupport::DamageProgramFile(m_folder.Path() + "/c.qvxk");
    Program(".hidden.qvxk", 3);
    Program(".hidden-folder/Kit 004.qvxk", 4);
    ASSERT_EQ(0, mkfifo((m_folder.Path() + "/fifo").fn_str(), 0600));
    ASSERT_TRUE(TestSupport::WriteProgramFile(m_folder.Path() + "/long.qvxk", "qvxk", 0x40, 5, 0,
                                              TestSupport::PatternBytes(4000, 5)));

    Queue::CProgramFolderReader reader(m_held, 50);
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(5u, reader.GetCount());
    const auto& files = reader.GetFiles();
    const wxString top = m_folder.Path() + "/";
    const struct
    {
        wxString path;
        wxString error;
        int program;
    } expected[] = {
        {top + "Kit 000.qvxk", "", 0},
        {top + "b/Kit 001.qvxk", "", 1},
        {top + "c.qvxk",
         "Unable to open file " + top + "c.qvxk: Checksum error (File seems broken)", -1},
        {top + "fifo", "Unable to open file " + top + "fifo: File error", -1},
        {top + "long.qvxk", "", 5},
    };
    ASSERT_EQ(std::size(expected), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(expected[i].path, files[i].path);
        EXPECT_EQ(expected[i].error, files[i].error) << files[i].path;
        if (!expected[i].error.empty())
            continue;
        EXPECT_EQ(expected[i].program, files[i].program.meta.GetProgram());
        if (expected[i].program == 5)
        {
            EXPECT_GT(files[i].program.length, 288u);
            EXPECT_TRUE(files[i].program.buffer.empty());
            continue;
        }
        ASSERT_EQ(247u, files[i].program.length);
        EXPECT_EQ(
            TestSupport::PatternBytes(247, expected[i].program),
            ByteVector(files[i].program.buffer.begin(), files[i].program.buffer.begin() + 247));
    }
}

// A link in the tree leads out of the bank: the reading ends with the
// system's reason, and keeps nothing.
TEST_F(CProgramFolderReaderTest, LinkInTheTreeEndsTheReading)
{
    const TestSupport::TempFolder outside;
    ASSERT_TRUE(TestSupport::WriteProgramFile(outside.Path() + "/Kit 009.qvxk", "qvxk", 0x40, 9, 0,
                                              TestSupport::PatternBytes(247, 9)));
    Program("Kit 000.qvxk", 0);
    ASSERT_TRUE(wxMkdir(m_folder.Path() + "/sub"));
    const struct
    {
        const char* name;
        wxString target;
    } links[] = {{"sub/Kit 009.qvxk", outside.Path() + "/Kit 009.qvxk"},
                 {"sub/folder", outside.Path()}};
    for (const auto& link : links)
    {
        const wxString at = m_folder.Path() + "/" + link.name;
        ASSERT_EQ(0, symlink(link.target.fn_str(), at.fn_str()));
        Queue::CProgramFolderReader reader(m_held, 50);
        EXPECT_EQ(ELOOP, reader.Read()) << link.name;
        EXPECT_EQ(wxString("Unable to open file ") + link.name + ": " + wxSysErrorMsgStr(ELOOP),
                  reader.GetFailure());
        EXPECT_EQ(0u, reader.GetCount());
        EXPECT_TRUE(reader.GetFiles().empty());
        ASSERT_EQ(0, unlink(at.fn_str()));
    }
}

// A file that the system does not open ends the reading, named as the
// archive names it, with the system's reason; so does a folder that cannot
// be listed.
TEST_F(CProgramFolderReaderTest, FileOrFolderThatCannotBeReadEndsTheReadingWithTheReason)
{
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const Tamlo::FS::CFileDescriptor open(
                ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(wxMkdir(folder + "/sub"));
            for (const char* name : {"Kit 000.qvxk", "sub/Kit 003.qvxk"})
                ASSERT_TRUE(TestSupport::WriteProgramFile(folder + "/" + name, "qvxk", 0x40, 3, 0,
                                                          TestSupport::PatternBytes(247, 3)));
            const wxString locked = folder + "/sub/Kit 003.qvxk";
            ASSERT_EQ(0, chmod(locked.fn_str(), 0));
            Queue::CProgramFolderReader reader({open.Get(), folder}, 50);
            EXPECT_EQ(EACCES, reader.Read());
            EXPECT_EQ("Unable to open file sub/Kit 003.qvxk: " + wxSysErrorMsgStr(EACCES),
                      reader.GetFailure());
            EXPECT_TRUE(reader.GetFiles().empty());

            ASSERT_EQ(0, chmod(locked.fn_str(), 0600));
            ASSERT_EQ(0, chmod((folder + "/sub").fn_str(), 0300));
            Queue::CProgramFolderReader unlisted({open.Get(), folder}, 50);
            EXPECT_EQ(EACCES, unlisted.Read());
            EXPECT_EQ("Could not list the bank's files: " + wxSysErrorMsgStr(EACCES),
                      unlisted.GetFailure());
            ASSERT_EQ(0, chmod((folder + "/sub").fn_str(), 0700));
        });
}

// The files read are those the unpack wrote only when names and sizes are
// the same, none more and none fewer, counted past the limit too.
TEST_F(CProgramFolderReaderTest, HoldsExactlyWhatWasWritten)
{
    ASSERT_TRUE(wxMkdir(m_folder.Path() + "/sub"));
    Program("sub/Kit 001.qvxk", 1);
    Program("Kit 000.qvxk", 0);
    const int64_t size = 24 + 247 + 2;
    using Written = std::vector<Tamlo::Zip::CZip::WrittenFile>;
    const struct
    {
        const char* what;
        std::size_t maxFiles;
        Written written;
        bool same;
    } rows[] = {
        {"the same, in another order",
         50,
         {{"sub/Kit 001.qvxk", size}, {"Kit 000.qvxk", size}},
         true},
        {"one written is not there",
         50,
         {{"Kit 000.qvxk", size}, {"sub/Kit 001.qvxk", size}, {"sub/Kit 002.qvxk", size}},
         false},
        {"one there was not written", 50, {{"Kit 000.qvxk", size}}, false},
        {"another name", 50, {{"Kit 005.qvxk", size}, {"sub/Kit 001.qvxk", size}}, false},
        {"another size", 50, {{"Kit 000.qvxk", size}, {"sub/Kit 001.qvxk", size - 1}}, false},
        {"as many as read, fewer than found", 1, {{"Kit 000.qvxk", size}}, false},
        {"as many as found, more than read",
         1,
         {{"Kit 000.qvxk", size}, {"sub/Kit 001.qvxk", size}},
         false},
    };
    for (const auto& row : rows)
    {
        Queue::CProgramFolderReader reader(m_held, row.maxFiles);
        ASSERT_EQ(0, reader.Read());
        EXPECT_EQ(row.same, reader.HoldsExactly(row.written)) << row.what;
    }
}

// Files past what a bank holds are counted but not read.
TEST_F(CProgramFolderReaderTest, FilesPastTheLimitAreCountedNotRead)
{
    for (int program = 0; program < 3; ++program)
        Program(wxString::Format("Kit %03d.qvxk", program), program);
    Queue::CProgramFolderReader reader(m_held, 2);
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(3u, reader.GetCount());
    EXPECT_EQ(2u, reader.GetFiles().size());
}
} // namespace
