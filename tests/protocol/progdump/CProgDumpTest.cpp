#include "protocol/progdump/CProgDump.h"
#include "protocol/progdump/ProgDumpStatus.h"

#include "CSimulatedPort.h"
#include "event_loop.h"
#include "unpaced_timing.h"

#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Sim;
using Protocol::ProgDump::CProgDump;
using Protocol::ProgDump::ProgramData;

constexpr int kReplyTimeout = 150;
constexpr int kLate = 3 * kReplyTimeout;
// A time-out the tests need not wait five seconds for.
constexpr TransmitTiming kTiming =
    TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout));

// One listener call: OnData with its program copied, or OnAck.
struct Answer
{
    enum Kind
    {
        Data,
        Ack
    } kind;
    int status;
    int bank = -1;
    int program = -1;
    int extra = -1;
    Bytes data{};

    bool operator==(const Answer& other) const
    {
        return kind == other.kind && status == other.status && bank == other.bank &&
               program == other.program && extra == other.extra && data == other.data;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer)
{
    return out << (answer.kind == Answer::Data ? "OnData(" : "OnAck(") << answer.status << ", bank "
               << answer.bank << ", program " << answer.program << ", extra " << answer.extra
               << ", " << answer.data.size() << " bytes)";
}

Answer AckOf(int status)
{
    return {Answer::Ack, status};
}

Answer NoData()
{
    return {Answer::Data, TransferNoReply};
}

class CRecorder : public Protocol::ProgDump::IProgDump
{
public:
    void OnData(TransferStatus status, const ProgramData* data) override
    {
        Answer answer{Answer::Data, status};
        if (status == TransferSuccess)
        {
            answer.bank = data->bank;
            answer.program = data->program;
            answer.extra = data->extra;
            answer.data.assign(data->data, data->data + data->length);
        }
        answers.push_back(answer);
        if (next)
            next();
    }

    void OnAck(TransferStatus status) override
    {
        answers.push_back(AckOf(status));
        if (next)
            next();
    }

    std::vector<Answer> answers;
    // Runs inside every callback, as the transfer steps do.
    std::function<void()> next;
};

class CProgDumpTest : public testing::Test
{
protected:
    void WaitForAnswers(std::size_t count)
    {
        ASSERT_TRUE(
            TestSupport::RunEventLoopUntil([&] { return listener.answers.size() >= count; }));
        TestSupport::RunEventLoopFor(kLate);
    }

    CInstrument instrument;
    CSimulatedPort port{instrument};
    CRecorder listener;
    CProgDump handler{&port, &listener, kTiming};
};

TEST_F(CProgDumpTest, GetsAKitProgram)
{
    instrument.Slot(BankType::Kit, 0, 3) = Program{{0x12, 0x34, 0x56}, 0x21};
    ASSERT_EQ(handler.RequestPerfFile(0, 3), TransferSuccess);
    EXPECT_TRUE(listener.answers.empty()) << "no answer from inside the send";
    WaitForAnswers(1);

    EXPECT_EQ(
        listener.answers,
        (std::vector<Answer>{{Answer::Data, TransferSuccess, 0x40, 3, 0x21, {0x12, 0x34, 0x56}}}));
    ASSERT_EQ(instrument.Log().size(), 1u);
    EXPECT_EQ(instrument.Log()[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x03, 0x3F, 0xF7}));
}

TEST_F(CProgDumpTest, SendsADrumProgram)
{
    const Bytes data{0x12, 0x34, 0x56};
    ASSERT_EQ(handler.SendPatchFile(data.data(), 3, 0x15, 7, 49), TransferSuccess);
    WaitForAnswers(1);

    EXPECT_EQ(listener.answers, std::vector<Answer>{AckOf(TransferSuccess)});
    EXPECT_EQ(instrument.Slot(BankType::Drum, 7, 49), (Program{data, 0x15}));
    EXPECT_FALSE(instrument.Slot(BankType::Kit, 7, 49).has_value());
}

TEST_F(CProgDumpTest, KitDataMessageIsWrittenAsOnTheWire)
{
    const Bytes data{0x12, 0x34, 0x56};
    ASSERT_EQ(handler.SendPerfFile(data.data(), 3, 0, 0, 3), TransferSuccess);
    ASSERT_EQ(instrument.Log().size(), 1u);
    EXPECT_EQ(instrument.Log()[0].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x40,
                                                0x03, 0x00, 0x09, 0x0D, 0x0A, 0x60, 0x33, 0xF7}));
}

// Sends or asks for the program in a slot, as the request says.
TransferStatus Ask(CProgDump& handler, Request request, int bank, int slot)
{
    static const Bytes data{1, 2, 3, 4};
    switch (request)
    {
    case Request::GetKit:
        return handler.RequestPerfFile(bank, slot);
    case Request::GetDrum:
        return handler.RequestPatchFile(bank, slot);
    case Request::SendKit:
        return handler.SendPerfFile(data.data(), 4, 0, bank, slot);
    default:
        return handler.SendPatchFile(data.data(), 4, 0, bank, slot);
    }
}

// An acknowledgement naming another slot than the one asked for is ignored
// only once acknowledgements of its kind have named two different slots of
// their own, and only when it would end the request well.
TEST_F(CProgDumpTest, AcknowledgementsGiveTheirStatusAndText)
{
    using Earlier = std::vector<std::pair<Request, int>>;
    const Earlier twoKitsSent = {{Request::SendKit, 0}, {Request::SendKit, 1}};
    const Earlier twoKitQueries = {{Request::GetKit, 0}, {Request::GetKit, 1}};
    struct Case
    {
        Request request;
        std::uint8_t status;
        Answer answer;
        const char* lastError;
        // Requests answered before, each acknowledged with its own slot.
        Earlier earlier{};
        int named = -1; // the program byte of the answer; -1: the slot asked for
    };
    const Case cases[] = {
        {Request::GetKit, 1, AckOf(TransferSuccess), ""}, // an empty slot is no failure
        {Request::GetKit, 0, AckOf(TransferError), ""},   // success is no answer to a get
        {Request::GetDrum, 3, AckOf(TransferError), "Checksum error"},
        {Request::GetDrum, 5, AckOf(TransferError), "Read error"},
        {Request::SendKit, 0, AckOf(TransferSuccess), ""},
        {Request::SendKit, 1, AckOf(TransferError), "File does not exist"},
        {Request::SendDrum, 2, AckOf(TransferError), "Memory is protected"},
        {Request::SendDrum, 4, AckOf(TransferError), "Write error"},
        {Request::SendKit, 9, AckOf(TransferError), "Unknown error"},
        // Ignored, and the time-out ends the request.
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", twoKitsSent, 7},
        {Request::GetKit, 1, NoData(), "No reply from drum", twoKitQueries, 7},
        // What does not end the request well ends it whatever slot it names.
        {Request::SendKit, 4, AckOf(TransferError), "Write error", twoKitsSent, 7},
        {Request::GetKit, 0, AckOf(TransferError), "", twoKitQueries, 7},
        // Not yet shown by the same kind: taken as before.
        {Request::SendKit,
         0,
         AckOf(TransferSuccess),
         "",
         {{Request::SendKit, 0}, {Request::SendKit, 0}},
         7},
        {Request::GetKit, 1, AckOf(TransferSuccess), "", twoKitsSent, 7},
        {Request::SendDrum, 0, AckOf(TransferSuccess), "", twoKitsSent, 7},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            "row " + std::to_string(&c - cases) + ", status " + std::to_string(c.status);
        CInstrument model;
        CSimulatedPort simulated(model);
        CRecorder recorder;
        CProgDump fresh(&simulated, &recorder, kTiming);
        for (const auto& [request, slot] : c.earlier)
        {
            ASSERT_EQ(Ask(fresh, request, 1, slot), TransferSuccess) << label;
            ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
            recorder.answers.clear();
        }
        if (c.named >= 0)
            model.SetAcknowledgedProgram(std::uint8_t(c.named));
        model.AddFault({Fault::Refuse, c.request, -1, -1, 1, c.status});

        ASSERT_EQ(Ask(fresh, c.request, 1, 2), TransferSuccess) << label;
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
        EXPECT_EQ(recorder.answers, std::vector<Answer>{c.answer}) << label;
        EXPECT_EQ(fresh.GetLastError(), c.lastError) << label;
        // A timed-out request still waits for its answer.
        const bool waits = c.answer.status == TransferNoReply;
        EXPECT_EQ(fresh.RequestPerfFile(0, 0), waits ? TransferBusy : TransferSuccess) << label;
    }
}

TEST_F(CProgDumpTest, SuccessInAnswerToAGetKeepsTheEarlierError)
{
    instrument.AddFault({Fault::Refuse, Request::GetKit, -1, -1, 1, 2});
    instrument.AddFault({Fault::Refuse, Request::GetKit, -1, -1, 1, 0});
    listener.next = [&]
    {
        if (listener.answers.size() == 1)
        {
            EXPECT_EQ(handler.RequestPerfFile(0, 1), TransferSuccess);
        }
    };
    ASSERT_EQ(handler.RequestPerfFile(0, 0), TransferSuccess);
    WaitForAnswers(2);

    EXPECT_EQ(listener.answers, (std::vector<Answer>{AckOf(TransferError), AckOf(TransferError)}));
    EXPECT_EQ(handler.GetLastError(), "Memory is protected");
}

TEST_F(CProgDumpTest, TimeOutLeavesTheHandlerBusyUntilTheLateAnswer)
{
    instrument.Slot(BankType::Kit, 2, 7) = Program{{9, 8, 7}, 1};
    instrument.AddFault({Fault::Late, Request::GetKit, -1, -1, 1, 0, kLate});
    ASSERT_EQ(handler.RequestPerfFile(2, 7), TransferSuccess);

    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !listener.answers.empty(); }));
    EXPECT_EQ(listener.answers, std::vector<Answer>{NoData()});
    EXPECT_EQ(handler.GetLastError(), "No reply from drum");

    const Bytes data{1};
    EXPECT_EQ(handler.RequestPerfFile(2, 8), TransferBusy);
    EXPECT_EQ(handler.RequestPatchFile(2, 8), TransferBusy);
    EXPECT_EQ(handler.SendPerfFile(data.data(), 1, 0, 2, 8), TransferBusy);
    EXPECT_EQ(handler.SendPatchFile(data.data(), 1, 0, 2, 8), TransferBusy);
    EXPECT_EQ(instrument.Log().size(), 1u) << "a busy handler sends nothing";

    WaitForAnswers(2);
    EXPECT_EQ(listener.answers.back(),
              (Answer{Answer::Data, TransferSuccess, 0x42, 7, 1, {9, 8, 7}}));
    EXPECT_EQ(listener.answers.size(), 2u) << "the time-out came once";
    EXPECT_EQ(handler.RequestPerfFile(2, 8), TransferSuccess);
    EXPECT_EQ(instrument.Log().size(), 2u);
}

TEST_F(CProgDumpTest, TimeOutOfASendIsReportedAsAnAcknowledgement)
{
    port.SetOutputOpen(false);
    const Bytes data{1, 2};
    ASSERT_EQ(handler.SendPerfFile(data.data(), 2, 0, 0, 0), TransferSuccess);
    WaitForAnswers(1);
    EXPECT_EQ(listener.answers, std::vector<Answer>{AckOf(TransferNoReply)});
    EXPECT_EQ(handler.GetLastError(), "No reply from drum");
}

TEST_F(CProgDumpTest, IgnoredAnswersLeaveTheTimeOutRunning)
{
    // Drum data for a kit request, then a kit acknowledgement for a drum request.
    instrument.Slot(BankType::Kit, 0, 0) = Program{{1}, 0};
    instrument.AddFault({Fault::WrongType, Request::GetKit});
    instrument.AddFault({Fault::WrongType, Request::GetDrum});
    ASSERT_EQ(handler.RequestPerfFile(0, 0), TransferSuccess);
    WaitForAnswers(1);
    EXPECT_EQ(listener.answers, std::vector<Answer>{NoData()});
    EXPECT_EQ(port.Delivered(), 1u);

    CRecorder drumListener;
    CProgDump drum(&port, &drumListener, kTiming);
    ASSERT_EQ(drum.RequestPatchFile(0, 0), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !drumListener.answers.empty(); }));
    EXPECT_EQ(drumListener.answers, std::vector<Answer>{NoData()});
}

TEST_F(CProgDumpTest, SecondAnswerToOneRequestIsIgnored)
{
    instrument.AddFault({Fault::Twice, Request::SendKit});
    const Bytes data{1, 2, 3};
    ASSERT_EQ(handler.SendPerfFile(data.data(), 3, 0, 0, 0), TransferSuccess);
    WaitForAnswers(1);
    EXPECT_EQ(listener.answers, std::vector<Answer>{AckOf(TransferSuccess)});
    EXPECT_EQ(port.Delivered(), 2u);
}

// An answer received before its request was handed to the port is left over
// from an earlier one: ignored, and the request ends in its time-out.
TEST_F(CProgDumpTest, RepliesReceivedBeforeTheRequestAreIgnored)
{
    instrument.Slot(BankType::Kit, 0, 3) = Program{{1, 2, 3}, 0};
    const Bytes program{4, 5, 6};
    ASSERT_EQ(handler.RequestPerfFile(0, 3), TransferSuccess);
    WaitForAnswers(1);
    ASSERT_EQ(handler.SendPerfFile(program.data(), 3, 0, 0, 3), TransferSuccess);
    WaitForAnswers(2);
    // The instrument's answers to both requests, once more.
    const Bytes query = instrument.Log()[0].bytes;
    const Bytes sent = instrument.Log()[1].bytes;
    const Bytes data = instrument.Receive(query).front().frame;
    const Bytes ack = instrument.Receive(sent).front().frame;

    instrument.AddFault({Fault::Silent, Request::Any, -1, -1, FaultRule::kForever});
    port.Inject(data);
    ASSERT_EQ(handler.RequestPerfFile(0, 3), TransferSuccess);
    WaitForAnswers(3);
    EXPECT_EQ(listener.answers.back(), NoData());

    CRecorder sendListener;
    CProgDump sender(&port, &sendListener, kTiming);
    port.Inject(ack);
    ASSERT_EQ(sender.SendPerfFile(program.data(), 3, 0, 0, 3), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !sendListener.answers.empty(); }));
    EXPECT_EQ(sendListener.answers, std::vector<Answer>{AckOf(TransferNoReply)});
}

// Program data reporting another program than the slot asked for answers no
// request (a repeated reply, or data meant for another one): it is ignored,
// and the awaited answer, however late, is still taken.
TEST_F(CProgDumpTest, ProgramDataReportingAnotherProgramIsIgnored)
{
    instrument.FillBank(BankType::Kit, 0, 5);
    instrument.AddFault({Fault::Silent, Request::GetKit});
    ASSERT_EQ(handler.RequestPerfFile(0, 4), TransferSuccess);
    const Bytes query = instrument.Log().back().bytes;
    // Slot 4's data reporting an earlier slot, a later one, one outside the bank.
    for (const std::uint8_t reported : {3, 5, 60})
    {
        FaultRule rule{Fault::OtherProgram, Request::GetKit};
        rule.reportedProgram = reported;
        instrument.AddFault(rule);
        port.Inject(instrument.Receive(query).front().frame);
    }
    WaitForAnswers(1);
    EXPECT_EQ(listener.answers, std::vector<Answer>{NoData()});

    port.Inject(instrument.Receive(query).front().frame);
    WaitForAnswers(2);
    const Program& slot = *instrument.Slot(BankType::Kit, 0, 4);
    EXPECT_EQ(listener.answers.back(),
              (Answer{Answer::Data, TransferSuccess, 0x40, 4, slot.extra, slot.data}));
}

TEST_F(CProgDumpTest, ProgramsUpToTheBufferLimitAreSentWholeAndLargerOnesRefused)
{
    const Program largest = CInstrument::MakeProgram(CProgDump::kMaxProgramSize, 5);
    ASSERT_EQ(
        handler.SendPerfFile(largest.data.data(), CProgDump::kMaxProgramSize, largest.extra, 7, 49),
        TransferSuccess);
    WaitForAnswers(1);
    EXPECT_EQ(instrument.Log().back().bytes.size(), CTransmitBase::kBufferSize);
    EXPECT_EQ(instrument.Slot(BankType::Kit, 7, 49), largest);

    const Program tooLarge = CInstrument::MakeProgram(CProgDump::kMaxProgramSize + 1, 6);
    EXPECT_EQ(handler.SendPerfFile(tooLarge.data.data(), CProgDump::kMaxProgramSize + 1, 0, 0, 0),
              TransferError);
    EXPECT_EQ(handler.GetLastError(), "Program too large to send");
    EXPECT_EQ(instrument.Log().size(), 1u);
    EXPECT_EQ(handler.RequestPerfFile(0, 0), TransferSuccess) << "still idle";
}

TEST_F(CProgDumpTest, MessageTooLargeForTheTransmitBufferIsNotSentAndTimesOut)
{
    const Bytes data(300);
    Kivra::Protocol::ProgDump::CDtaPerf_File message(&handler, 0x0B);
    message.data = data.data();
    message.length = static_cast<std::uint32_t>(data.size());
    EXPECT_EQ(static_cast<CTransmitBase&>(handler).Transmit(message), -1);

    WaitForAnswers(1);
    EXPECT_EQ(listener.answers, std::vector<Answer>{AckOf(TransferNoReply)});
    EXPECT_TRUE(instrument.Log().empty());
}

// A whole bank each way, each request sent from inside the previous answer,
// as the transfer steps do.
TEST_F(CProgDumpTest, WholeBankRoundTrip)
{
    constexpr std::size_t kKitProgramSize = 247;
    instrument.FillBank(BankType::Kit, 3, kKitProgramSize, 42);
    instrument.Slot(BankType::Kit, 3, 17).reset();

    int slot = 0;
    std::vector<Program> got(kProgramsPerBank);
    listener.next = [&]
    {
        const Answer& answer = listener.answers.back();
        if (answer.kind == Answer::Data && answer.status == TransferSuccess)
            got[slot] = Program{answer.data, static_cast<std::uint8_t>(answer.extra)};
        if (++slot < kProgramsPerBank)
        {
            EXPECT_EQ(handler.RequestPerfFile(3, slot), TransferSuccess);
        }
    };
    ASSERT_EQ(handler.RequestPerfFile(3, 0), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return slot == kProgramsPerBank; }));
    EXPECT_EQ(listener.answers[17], AckOf(TransferSuccess)) << "the empty slot";

    slot = 0;
    listener.answers.clear();
    listener.next = [&]
    {
        while (++slot < kProgramsPerBank && got[slot].data.empty())
        {
        }
        if (slot < kProgramsPerBank)
        {
            EXPECT_EQ(handler.SendPerfFile(got[slot].data.data(),
                                           static_cast<int>(got[slot].data.size()), got[slot].extra,
                                           5, slot),
                      TransferSuccess);
        }
    };
    ASSERT_EQ(handler.SendPerfFile(got[0].data.data(), static_cast<int>(got[0].data.size()),
                                   got[0].extra, 5, 0),
              TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return slot >= kProgramsPerBank; }));

    EXPECT_EQ(listener.answers.size(), kProgramsPerBank - 1u);
    for (int program = 0; program < kProgramsPerBank; ++program)
        EXPECT_EQ(instrument.Slot(BankType::Kit, 5, program),
                  instrument.Slot(BankType::Kit, 3, program))
            << program;
}

TEST(GetProgDumpStatusText, Texts)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Success"},        {1, "File does not exist"}, {2, "Memory is protected"},
        {3, "Checksum error"}, {4, "Write error"},         {5, "Read error"},
        {6, "Unknown error"},  {9, "Unknown error"},       {0xFFFFFFFF, "Unknown error"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(
            Protocol::ProgDump::GetProgDumpStatusText(Protocol::ProgDump::ProgDumpStatus(status)),
            text)
            << status;
}
} // namespace
