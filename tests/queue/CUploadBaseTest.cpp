#include "protocol/progdump/ProgramData.h"
#include "queue/CPatchUpload.h"
#include "queue/CPerfUpload.h"
#include "queue/IUpload.h"

#include "program_files.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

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
            step = std::make_unique<Queue::CPatchUpload>(nullptr, &m_stored, 2, 7, target);
        else
            step = std::make_unique<Queue::CPerfUpload>(nullptr, &m_stored, 2, 7, target);
        EXPECT_FALSE(step->IsSynchronous());
        const ByteVector bytes = TestSupport::PatternBytes(247, 3);
        const auto data = Data(0x45, 0x11, 0x9C, bytes);
        ASSERT_EQ(0, step->OnData(&data)) << step->GetError();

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
    Queue::CPerfUpload step(nullptr, &m_stored, 0, 0, target);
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
        Queue::CPerfUpload step(nullptr, &m_stored, 0, 3, target);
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

TEST_F(CUploadBaseTest, FileThatCannotBeWrittenWholeFails)
{
    const ByteVector bytes = TestSupport::PatternBytes(247, 1);
    const auto data = Data(0x40, 3, 0, bytes);

    // Not created: the folder is missing.
    Queue::CPerfUpload missing(nullptr, &m_stored, 0, 3, m_folder.Path() + "/gone/Kit 003.qvxk");
    EXPECT_EQ(3, missing.OnData(&data));
    EXPECT_EQ("File write error", missing.GetError());

    // Created but not written whole: a full disk.
    const wxString full = m_folder.Path() + "/Kit 004.qvxk";
    ASSERT_EQ(0, symlink("/dev/full", full.fn_str()));
    Queue::CPerfUpload step(nullptr, &m_stored, 0, 4, full);
    EXPECT_EQ(3, step.OnData(&data));
    EXPECT_EQ("File write error", step.GetError());

    EXPECT_TRUE(m_stored.statuses.empty());
}
} // namespace
