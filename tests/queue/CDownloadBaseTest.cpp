#include "queue/CDownloadBase.h"
#include "protocol/TransferStatus.h"
#include "queue/BankFileType.h"
#include "queue/CProgramFileReader.h"

#include "program_files.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>

namespace
{
using TestSupport::ByteVector;

// A send step that keeps what it would hand to the handler.
class CSendRecorder : public Queue::CDownloadBase
{
public:
    CSendRecorder(const wxString& file, int bank, int program,
                  TransferStatus answer = TransferSuccess)
        : CDownloadBase(nullptr, file, bank, program), m_answer(answer)
    {
    }

    TransferStatus SendData(const unsigned char* data, int length, int extra, int bank,
                            int program) override
    {
        ++calls;
        sent.assign(data, data + length);
        sentExtra = extra;
        sentBank = bank;
        sentProgram = program;
        return m_answer;
    }

    int calls = 0;
    ByteVector sent;
    int sentExtra = 0;
    int sentBank = -1;
    int sentProgram = -1;

private:
    TransferStatus m_answer;
};

class CDownloadBaseTest : public testing::Test
{
protected:
    wxString Write(const wxString& tag, std::size_t size, int param1 = 0x21,
                   const wxString& name = "program")
    {
        const wxString path = m_folder.Path() + "/" + name + "." + tag;
        EXPECT_TRUE(TestSupport::WriteProgramFile(path, tag, 0x42, 9, param1,
                                                  TestSupport::PatternBytes(size, 5)));
        return path;
    }

    TestSupport::TempFolder m_folder;
};

TEST_F(CDownloadBaseTest, SendsTheProgramWithTheKitCut)
{
    // Kit programs of 248 bytes go out as 247; nothing else is cut.
    const struct
    {
        const char* tag;
        std::size_t stored;
        std::size_t sent;
    } cases[] = {{"qvxk", 248, 247}, {"qvxk", 247, 247}, {"qvxk", 249, 249},
                 {"qvxd", 248, 248}, {"qvxk", 1, 1},     {"qvxk", 288, 288}};
    for (const auto& c : cases)
    {
        CSendRecorder step(Write(c.tag, c.stored), 3, 17);
        EXPECT_FALSE(step.IsSynchronous());
        ASSERT_EQ(0, step.Run()) << step.GetError();
        const ByteVector stored = TestSupport::PatternBytes(c.stored, 5);
        EXPECT_EQ(ByteVector(stored.begin(), stored.begin() + c.sent), step.sent)
            << c.tag << " " << c.stored;
        EXPECT_EQ(0x21, step.sentExtra);
        EXPECT_EQ(3, step.sentBank);
        EXPECT_EQ(17, step.sentProgram);
    }
}

TEST_F(CDownloadBaseTest, UnsetParam1IsSentAsMinusOne)
{
    CSendRecorder step(Write("qvxd", 20, -1), 0, 0);
    ASSERT_EQ(0, step.Run());
    EXPECT_EQ(-1, step.sentExtra);
}

TEST_F(CDownloadBaseTest, RefusesFilesItCannotSendWhole)
{
    const wxString damaged = Write("qvxk", 247);
    TestSupport::DamageProgramFile(damaged);
    const wxString missing = m_folder.Path() + "/none.qvxk";
    const struct
    {
        wxString path;
        wxString error;
    } cases[] = {
        {damaged, "Unable to open file " + damaged + ": Checksum error (File seems broken)"},
        {missing, "Unable to open file " + missing + ": File error"},
    };
    for (const auto& c : cases)
    {
        CSendRecorder step(c.path, 0, 0);
        EXPECT_EQ(3, step.Run());
        EXPECT_EQ(c.error, step.GetError());
        EXPECT_EQ(0, step.calls);
    }
}

TEST_F(CDownloadBaseTest, BusyHandlerFailsTheStep)
{
    CSendRecorder step(Write("qvxk", 247), 0, 0, TransferBusy);
    EXPECT_EQ(3, step.Run());
    EXPECT_EQ("Send failed: Busy", step.GetError());
}
// The check before a send and the send step read a file through one reader:
// what the check passes is what the step sends, and a file that cannot be
// read is told in the same words by both.
TEST_F(CDownloadBaseTest, SendsWhatTheCheckRead)
{
    const wxString damaged = Write("qvxk", 247, 0x21, "damaged");
    TestSupport::DamageProgramFile(damaged);
    const struct
    {
        wxString path;
        std::size_t sent; // 0: refused
    } cases[] = {
        {Write("qvxk", 248, 0x21, "trimmed"), 247}, {Write("abcd", 248, 0x22, "other"), 248},
        {Write("qvxk", 288, 0x23, "largest"), 288}, {damaged, 0},
        {m_folder.Path() + "/none.qvxk", 0},
    };
    for (const auto& c : cases)
    {
        Queue::CProgramFileReader reader(Queue::kKitFiles, 50);
        Queue::CProgramFileReader::Program checked;
        const wxString refusal = reader.ReadChecked(c.path, checked);
        CSendRecorder step(c.path, 0, 9);
        const int result = step.Run();
        if (c.sent == 0)
        {
            EXPECT_TRUE(refusal.StartsWith("Unable to open file " + c.path + ": ")) << refusal;
            EXPECT_EQ(3, result);
            EXPECT_EQ(refusal, step.GetError());
            continue;
        }
        EXPECT_EQ("", refusal);
        ASSERT_EQ(0, result) << step.GetError();
        ASSERT_EQ(c.sent, step.sent.size()) << c.path;
        EXPECT_EQ(c.sent, checked.length);
        EXPECT_EQ(ByteVector(checked.buffer.begin(), checked.buffer.begin() + c.sent), step.sent);
        EXPECT_EQ(checked.meta.GetParam1(), step.sentExtra);
    }
}
} // namespace
