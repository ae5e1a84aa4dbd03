/*
 * Checks the download step of the queue by letting a subclass record what it would send. Each test
 * writes a program file with a pattern payload into a temporary folder. It reads the file back
 * through the program file reader, builds a recorder around the result and runs it. The recorder's
 * `SendData` only stores its arguments and returns a chosen status. The tests then compare the
 * stored bytes, extra value, bank and program with what was written.
 */
#include "queue/CDownloadBase.h"
#include "protocol/TransferStatus.h"
#include "queue/BankFileType.h"
#include "queue/CProgramFileReader.h"
#include "tamlo/fs/OpenFile.h"

#include "program_files.h"
#include "temp_folder.h"
#include "wx_print.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using Program = Queue::CProgramFileReader::Program;
using TestSupport::ByteVector;

// A send step that keeps what it would hand to the handler.
class CSendRecorder : public Queue::CDownloadBase
{
public:
    // The base gets no handler; `answer` is what every `SendData` call returns, so a test picks
    // the handler's reply.
    CSendRecorder(Program checked, int bank, int program, TransferStatus answer = TransferSuccess)
        : CDownloadBase(nullptr, std::move(checked), bank, program), m_answer(answer)
    {
    }

    TransferStatus SendData(const unsigned char* data, int length, int extra, int bank,
                            int program) override
    {
        ++calls;
        // `assign` copies the `length` bytes, so `sent` stays valid after the caller's buffer
        // goes.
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
    // The payload is `PatternBytes(size, seed)`, so a test rebuilds the expected bytes with the
    // same size and seed. `param1` defaults to 0x21, which is the extra value the send test
    // expects.
    wxString Write(const wxString& tag, std::size_t size, int param1 = 0x21,
                   const wxString& name = "program", unsigned seed = 5)
    {
        const wxString path = m_folder.Path() + "/" + name + "." + tag;
        EXPECT_TRUE(TestSupport::WriteProgramFile(path, tag, 0x42, 9, param1,
                                                  TestSupport::PatternBytes(size, seed)));
        return path;
    }

    // The file as the manager reads it before a send; error says why not.
    static Program Read(const wxString& path, wxString& error)
    {
        int openError = 0;
        Program program;
        // Only the reader's returned text counts as the error; `openError` is never inspected.
        error = Queue::CProgramFileReader::Read(Tamlo::FS::OpenRegularFile(path, openError), path,
                                                program);
        return program;
    }

    static Program Read(const wxString& path)
    {
        wxString error;
        Program program = Read(path, error);
        // A readable file must give an empty error; the path is printed on failure.
        EXPECT_EQ("", error) << path;
        return program;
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
    } cases[] = {{"qvxk", 248, 247}, {"qvxk", 247, 247}, {"qvxk", 249, 249}, {"qvxd", 248, 248},
                 {"qvxk", 1, 1},     {"qvxk", 288, 288}, {"abcd", 248, 248}};
    for (const auto& c : cases)
    {
        // For `{"qvxk", 248, 247}`, the step must send only the first 247 of 248 stored bytes.
        // `{"qvxd", 248, 248}` and `{"abcd", 248, 248}` send all 248.
        CSendRecorder step(Read(Write(c.tag, c.stored)), 3, 17);
        EXPECT_FALSE(step.IsSynchronous());
        ASSERT_EQ(0, step.Run()) << step.GetError();
        // Seed 5 matches `Write`'s default, so this is the exact stored payload, cut to `c.sent`
        // bytes.
        const ByteVector stored = TestSupport::PatternBytes(c.stored, 5);
        EXPECT_EQ(ByteVector(stored.begin(), stored.begin() + c.sent), step.sent)
            << c.tag << " " << c.stored;
        EXPECT_EQ(0x21, step.sentExtra);
        EXPECT_EQ(3, step.sentBank);
        EXPECT_EQ(17, step.sentProgram);
        EXPECT_EQ(17, step.GetProgram());
    }
}

TEST_F(CDownloadBaseTest, UnsetParam1IsSentAsMinusOne)
{
    // `param1` of -1 is written to the file and must arrive unchanged as the extra value.
    CSendRecorder step(Read(Write("qvxd", 20, -1)), 0, 0);
    ASSERT_EQ(0, step.Run());
    EXPECT_EQ(-1, step.sentExtra);
}

// The check before a send reads each file whole; one that it cannot read
// is told in the reader's words, and nothing of it is sent.
TEST_F(CDownloadBaseTest, FilesThatCannotBeReadWholeAreRefused)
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
        {m_folder.Path(), "Unable to open file " + m_folder.Path() + ": File error"},
    };
    for (const auto& c : cases)
    {
        wxString error;
        Read(c.path, error);
        EXPECT_EQ(c.error, error);
    }
}

// A program longer than any the instrument takes is refused by the check,
// whose text needs only its length: its data is not kept.
TEST_F(CDownloadBaseTest, DataPastTheLargestProgramIsNotKept)
{
    // 289 bytes is one more than the 288 maximum quoted by the check below.
    const Program large = Read(Write("qvxd", 289));
    EXPECT_EQ(289u, large.length);
    EXPECT_TRUE(large.buffer.empty());
    // The check's message uses only `length`, which is why an empty buffer is enough for it.
    Queue::CProgramFileReader checker(Queue::kDrumFiles, 50);
    EXPECT_EQ("There was a problem with the bank archive:\n\nFile program.qvxd holds too much "
              "program data (289 bytes, max is 288)",
              checker.Check("program.qvxd", large));
}

TEST_F(CDownloadBaseTest, BusyHandlerFailsTheStep)
{
    // A busy reply makes `Run` return 3 and `GetError` read "Send failed: Busy".
    CSendRecorder step(Read(Write("qvxk", 247)), 0, 0, TransferBusy);
    EXPECT_EQ(3, step.Run());
    EXPECT_EQ("Send failed: Busy", step.GetError());
}
} // namespace
