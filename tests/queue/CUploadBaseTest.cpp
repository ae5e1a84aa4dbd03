#include "protocol/progdump/ProgramData.h"
#include "queue/CPatchUpload.h"
#include "queue/CPerfUpload.h"
#include "queue/IUpload.h"

#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/CHeldFolder.h"

#include "file_size_limit.h"
#include "program_files.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ByteVector;

class StoredCounter : public Queue::IUpload
{
public:
    void OnProgramStored(int status, const wxString& file) override
    {
        statuses.push_back(status);
        files.push_back(file);
    }
    std::vector<int> statuses;
    std::vector<wxString> files;
};

Protocol::ProgDump::ProgramData Data(int bank, int program, int extra, const ByteVector& bytes)
{
    Protocol::ProgDump::ProgramData data;
    data.bank = bank;
    data.program = program;
    data.extra = extra;
    data.length = std::uint32_t(bytes.size());
    data.data = bytes.data();
    data.announced = data.length;
    return data;
}

class CUploadBaseTest : public testing::Test
{
protected:
    TestSupport::TempFolder m_folder;
    // The folder the steps write into, held open as a transfer holds its own.
    const Tamlo::FS::CFileDescriptor m_open{
        open(m_folder.Path().fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const Tamlo::FS::CHeldFolder m_held{m_open.Get(), m_folder.Path()};
    StoredCounter m_stored;
};

TEST_F(CUploadBaseTest, StoresWhatTheInstrumentSent)
{
    // The file keeps the bank and program bytes of the reply, not the
    // step's own bank and slot; its tag is its extension.
    const struct
    {
        bool drum;
        const char* name;
        const char* tag;
    } cases[] = {{false, "Kit 007.qvxk", "qvxk"}, {true, "Drum 049.qvxd", "qvxd"}};
    for (const auto& c : cases)
    {
        const wxString target = m_folder.Path() + "/" + c.name;
        std::unique_ptr<Queue::CUploadBase> step;
        if (c.drum)
            step = std::make_unique<Queue::CPatchUpload>(nullptr, &m_stored, 2, 7, m_held, target);
        else
            step = std::make_unique<Queue::CPerfUpload>(nullptr, &m_stored, 2, 7, m_held, target);
        EXPECT_FALSE(step->IsSynchronous());
        const ByteVector bytes = TestSupport::PatternBytes(247, 3);
        const auto data = Data(0x45, 0x11, 0x9C, bytes);
        ASSERT_EQ(0, step->OnData(&data)) << step->GetError();

        // Format version 0: header, data and the 2 check bytes.
        EXPECT_EQ(24u + 247u + 2u, TestSupport::ReadBytes(target).size());
        const TestSupport::ProgramFile file = TestSupport::ReadProgramFile(target);
        ASSERT_TRUE(file.ok) << c.name;
        EXPECT_EQ(0x45, file.bank);
        EXPECT_EQ(0x11, file.program);
        EXPECT_EQ(0x9C, file.param1);
        EXPECT_EQ(-1, file.param2);
        EXPECT_EQ(c.tag, file.tag);
        EXPECT_EQ(bytes, file.data);
    }
    EXPECT_EQ((std::vector<int>{0, 0}), m_stored.statuses);
    EXPECT_EQ((std::vector<wxString>{m_folder.Path() + "/Kit 007.qvxk",
                                     m_folder.Path() + "/Drum 049.qvxd"}),
              m_stored.files);
}

TEST_F(CUploadBaseTest, EmptyProgramStoresNothing)
{
    const wxString target = m_folder.Path() + "/Kit 000.qvxk";
    Queue::CPerfUpload step(nullptr, &m_stored, 0, 0, m_held, target);
    const ByteVector none;
    const auto data = Data(0x40, 0, 0, none);
    EXPECT_EQ(0, step.OnData(&data));
    EXPECT_FALSE(wxFileExists(target));
    EXPECT_TRUE(m_stored.statuses.empty());
}

// A program too long to receive comes without data: it fails the step by
// the size it announced, or as cut short whatever it announced, and never
// counts as an empty slot.
TEST_F(CUploadBaseTest, ProgramTooLongToReceiveFailsTheStepAndIsNeverEmpty)
{
    const struct
    {
        std::uint32_t announced;
        bool cutShort;
        const char* text;
    } rows[] = {
        {289, false, "Kit 003 holds 289 bytes of program data; at most 288 can be sent back"},
        {301, false, "Kit 003 holds 301 bytes of program data; at most 288 can be sent back"},
        {0, true,
         "Kit 003 holds more than 1781 bytes of program data; at most 288 can be sent back"},
    };
    for (const auto& row : rows)
    {
        const wxString target = m_folder.Path() + "/Kit 003.qvxk";
        Queue::CPerfUpload step(nullptr, &m_stored, 0, 3, m_held, target);
        const ByteVector none;
        auto data = Data(0x40, 3, 0, none);
        data.announced = row.announced;
        data.cutShort = row.cutShort;
        EXPECT_EQ(3, step.OnData(&data)) << row.text;
        EXPECT_EQ(row.text, step.GetError());
        EXPECT_FALSE(wxFileExists(target)) << row.text;
    }
    EXPECT_TRUE(m_stored.statuses.empty());
}

// A new file is made for each program: whatever stands at its name, a link
// or another name of a file elsewhere, stays as it is. A file that cannot be
// made, or written whole, fails the step with the system's reason.
TEST_F(CUploadBaseTest, FileThatCannotBeWrittenWholeFailsWithTheReason)
{
    const ByteVector bytes = TestSupport::PatternBytes(247, 1);
    const auto data = Data(0x40, 3, 0, bytes);
    const TestSupport::TempFolder outside;
    const wxString kept = outside.Path() + "/kept";
    TestSupport::WriteBytes(kept, {'o', 'l', 'd'});
    ASSERT_EQ(0, symlink(kept.fn_str(), (m_folder.Path() + "/Kit 003.qvxk").fn_str()));
    ASSERT_EQ(0, link(kept.fn_str(), (m_folder.Path() + "/Kit 004.qvxk").fn_str()));
    // A folder removed while the transfer holds it.
    const wxString removed = outside.Path() + "/removed";
    ASSERT_TRUE(wxMkdir(removed));
    const Tamlo::FS::CFileDescriptor heldRemoved(
        open(removed.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(wxRmdir(removed));
    const struct
    {
        Tamlo::FS::CHeldFolder folder;
        const char* name;
        rlim_t sizeLimit;
        int error;
    } cases[] = {
        {m_held, "Kit 003.qvxk", RLIM_INFINITY, EEXIST},
        {m_held, "Kit 004.qvxk", RLIM_INFINITY, EEXIST},
        // Made but not written whole: a full disk.
        {m_held, "Kit 005.qvxk", 100, EFBIG},
        {{heldRemoved.Get(), removed}, "Kit 006.qvxk", RLIM_INFINITY, ENOENT},
    };
    for (const auto& c : cases)
    {
        Queue::CPerfUpload step(nullptr, &m_stored, 0, 3, c.folder,
                                c.folder.GetPath() + "/" + c.name);
        {
            std::optional<TestSupport::FileSizeLimit> limit;
            if (c.sizeLimit != RLIM_INFINITY)
                limit.emplace(c.sizeLimit);
            EXPECT_EQ(3, step.OnData(&data)) << c.name;
        }
        EXPECT_EQ("File write error: " + wxSysErrorMsgStr(c.error), step.GetError()) << c.name;
    }
    EXPECT_EQ((std::vector<unsigned char>{'o', 'l', 'd'}), TestSupport::ReadBytes(kept));
    EXPECT_TRUE(m_stored.statuses.empty());

    // Root makes files anywhere: a user in a folder it may not write to.
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const Tamlo::FS::CFileDescriptor closed(
                open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(0, chmod(folder.fn_str(), 0500));
            Queue::CPerfUpload step(nullptr, &m_stored, 0, 3, {closed.Get(), folder},
                                    folder + "/Kit 003.qvxk");
            EXPECT_EQ(3, step.OnData(&data));
            EXPECT_EQ("File write error: " + wxSysErrorMsgStr(EACCES), step.GetError());
            ASSERT_EQ(0, chmod(folder.fn_str(), 0700));
        });
}

// The system's reason where it gave one; else how far the write got.
TEST(CUploadBase, WriteFailureSaysWhyOrHowFarItGot)
{
    const struct
    {
        int error;
        std::size_t written;
        std::size_t size;
        wxString text;
    } rows[] = {
        {ENOSPC, 120, 247, "File write error: " + wxSysErrorMsgStr(ENOSPC)},
        {EEXIST, 0, 247, "File write error: " + wxSysErrorMsgStr(EEXIST)},
        {0, 120, 247, "File write error: 120 of 247 bytes written"},
        {0, 0, 1, "File write error: 0 of 1 bytes written"},
        {0, 247, 247, "File write error"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.text, Queue::CUploadBase::WriteFailure(row.error, row.written, row.size));
}

// The step writes into the folder it was given, wherever that folder has
// gone: a link put at the folder's path later leads nowhere it writes.
TEST_F(CUploadBaseTest, WritesIntoTheFolderItHoldsNotWhereItsPathLeads)
{
    const TestSupport::TempFolder outside;
    const wxString moved = outside.Path() + "/moved";
    const wxString elsewhere = outside.Path() + "/elsewhere";
    ASSERT_TRUE(wxMkdir(elsewhere));
    const wxString target = m_folder.Path() + "/Kit 005.qvxk";
    Queue::CPerfUpload step(nullptr, &m_stored, 0, 5, m_held, target);
    ASSERT_EQ(0, rename(m_folder.Path().fn_str(), moved.fn_str()));
    ASSERT_EQ(0, symlink(elsewhere.fn_str(), m_folder.Path().fn_str()));

    const ByteVector bytes = TestSupport::PatternBytes(247, 5);
    const auto data = Data(0x40, 5, 0, bytes);
    ASSERT_EQ(0, step.OnData(&data)) << step.GetError();
    EXPECT_EQ(bytes, TestSupport::ReadProgramFile(moved + "/Kit 005.qvxk").data);
    EXPECT_FALSE(wxFileExists(elsewhere + "/Kit 005.qvxk"));
    EXPECT_EQ(std::vector<wxString>{target}, m_stored.files);

    ASSERT_EQ(0, unlink(m_folder.Path().fn_str()));
    ASSERT_EQ(0, rename(moved.fn_str(), m_folder.Path().fn_str()));
}
} // namespace
