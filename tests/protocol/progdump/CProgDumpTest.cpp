#include "protocol/progdump/CProgDump.h"
#include "protocol/progdump/ProgDumpStatus.h"

#include "CSimulatedPort.h"
#include "event_loop.h"
#include "unpaced_timing.h"

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Sim;
using Protocol::ProgDump::AnswerKind;
using Protocol::ProgDump::Awaiting;
using Protocol::ProgDump::CInstrumentRecord;
using Protocol::ProgDump::CProgDump;
using Protocol::ProgDump::ProgramData;

constexpr int kReplyTimeout = 150;
constexpr int kLate = 3 * kReplyTimeout;
// Message ids of a kit query and of a kit acknowledgement.
constexpr std::uint8_t kQryKit = 7;
constexpr std::uint8_t kAckKit = 9;
constexpr std::uint8_t kDtaKit = 8;
// Why a request for a program that was answered "success" failed.
constexpr const char* kNoProgram = "The drum sent an acknowledgement instead of the program";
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
    bool cutShort = false;

    bool operator==(const Answer& other) const
    {
        return kind == other.kind && status == other.status && bank == other.bank &&
               program == other.program && extra == other.extra && data == other.data &&
               cutShort == other.cutShort;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer)
{
    return out << (answer.kind == Answer::Data ? "OnData(" : "OnAck(") << answer.status << ", bank "
               << answer.bank << ", program " << answer.program << ", extra " << answer.extra
               << ", " << answer.data.size() << " bytes"
               << (answer.cutShort ? ", cut short)" : ")");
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
            // As any listener may: length bytes from data, whatever arrived.
            EXPECT_NE(data->data, nullptr);
            answer.data.assign(data->data, data->data + data->length);
            answer.cutShort = data->cutShort;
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

// A handler on an instrument and a connection of its own, which knows
// nothing of any other.
struct OwnConnection
{
    explicit OwnConnection(const TransmitTiming& timing = kTiming)
        : handler(&port, &recorder, record, timing)
    {
    }

    CInstrument model;
    CSimulatedPort port{model};
    CRecorder recorder;
    CInstrumentRecord record;
    CProgDump handler;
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
    CInstrumentRecord record;
    CProgDump handler{&port, &listener, record, kTiming};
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

// A byte an instrument's answers carry instead of the one asked for; none
// for -1.
std::optional<std::uint8_t> Named(int byte)
{
    return byte < 0 ? std::nullopt : std::optional<std::uint8_t>(std::uint8_t(byte));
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

// An acknowledgement naming another slot or location than the one asked for
// is ignored only once acknowledgements of its kind have named their own for
// two different ones in a row, and only when it would end the request well.
TEST_F(CProgDumpTest, AcknowledgementsGiveTheirStatusAndText)
{
    // A request answered before the one of the row, and what its answer names.
    struct Earlier
    {
        Request request;
        int slot;
        int named = -1;    // the program byte; -1: the slot asked for
        int bank = 1;      // asked for; the row's request asks bank 1
        int location = -1; // the location byte; -1: the one asked for
    };
    using Run = std::vector<Earlier>;
    const Run twoKitsSent = {{Request::SendKit, 0}, {Request::SendKit, 1}};
    const Run twoKitQueries = {{Request::GetKit, 0}, {Request::GetKit, 1}};
    const Run twoBanks = {{Request::SendKit, 0, -1, 0}, {Request::SendKit, 1}};
    const Run fixedLocation = {{Request::SendKit, 0, -1, 0, 0x00},
                               {Request::SendKit, 1, -1, 1, 0x00}};
    // Slots 0-2 answered naming 16, 3 its own, 4 16 again, 5 its own.
    const Run byChance = {{Request::SendKit, 0, 16}, {Request::SendKit, 1, 16},
                          {Request::SendKit, 2, 16}, {Request::SendKit, 3},
                          {Request::SendKit, 4, 16}, {Request::SendKit, 5}};
    struct Case
    {
        Request request;
        std::uint8_t status;
        Answer answer;
        const char* lastError;
        Run earlier{};
        int named = -1;    // the program byte of the answer; -1: the slot asked for
        int location = -1; // its location byte; -1: the one asked for
        int slot = 2;
        // After the answer, the user clicks Test: a new handler on the same
        // connection asks for the same and gets the same answer.
        std::optional<Answer> afterTest{};
    };
    const Case cases[] = {
        {Request::GetKit, 1, AckOf(TransferSuccess), ""},       // an empty slot is no failure
        {Request::GetKit, 0, AckOf(TransferError), kNoProgram}, // success is no answer to a get
        {Request::GetDrum, 0, AckOf(TransferError), kNoProgram},
        {Request::GetDrum, 3, AckOf(TransferError), "Checksum error"},
        {Request::GetDrum, 5, AckOf(TransferError), "Read error"},
        {Request::SendKit, 0, AckOf(TransferSuccess), ""},
        {Request::SendKit, 1, AckOf(TransferError), "File does not exist"},
        {Request::SendDrum, 2, AckOf(TransferError), "Memory is protected"},
        {Request::SendDrum, 4, AckOf(TransferError), "Write error"},
        {Request::SendKit, 9, AckOf(TransferError), "Unknown error"},
        // Ignored, and the time-out ends the request: another slot, a repeat
        // of the one before, another location.
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", twoKitsSent, 7},
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", twoKitsSent, 1},
        {Request::GetKit, 1, NoData(), "No reply from drum", twoKitQueries, 7},
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", twoBanks, -1, 0x40},
        // What does not end the request well ends it whatever it names.
        {Request::SendKit, 4, AckOf(TransferError), "Write error", twoKitsSent, 7},
        {Request::GetKit, 0, AckOf(TransferError), kNoProgram, twoKitQueries, 7},
        {Request::SendKit, 2, AckOf(TransferError), "Memory is protected", twoBanks, -1, 0x40},
        // Not yet shown by the same kind, or not in a row: taken as before.
        {Request::SendKit,
         0,
         AckOf(TransferSuccess),
         "",
         {{Request::SendKit, 0}, {Request::SendKit, 0}},
         7},
        {Request::GetKit, 1, AckOf(TransferSuccess), "", twoKitsSent, 7},
        {Request::SendDrum, 0, AckOf(TransferSuccess), "", twoKitsSent, 7},
        {Request::SendDrum, 0, AckOf(TransferSuccess), "", twoBanks, -1, 0x40},
        {Request::SendKit, 0, AckOf(TransferSuccess), "", byChance, 16, -1, 6},
        // A location left fixed is never trusted, and undoes nothing learned
        // of the slot.
        {Request::SendKit, 0, AckOf(TransferSuccess), "", fixedLocation, -1, 0x00},
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", fixedLocation, 7, 0x00},
        // Two answers naming their own by chance make the next one ignored;
        // its time-out shows the chance, and after Test the same is taken.
        {Request::SendKit, 0, AckOf(TransferNoReply), "No reply from drum", twoKitsSent, 16, -1, 2,
         AckOf(TransferSuccess)},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            "row " + std::to_string(&c - cases) + ", status " + std::to_string(c.status);
        CInstrument model;
        CSimulatedPort simulated(model);
        CRecorder recorder;
        CInstrumentRecord known;
        auto fresh = std::make_unique<CProgDump>(&simulated, &recorder, known, kTiming);
        for (const Earlier& earlier : c.earlier)
        {
            model.SetAcknowledgedProgram(Named(earlier.named));
            model.SetAnswerLocation(Named(earlier.location));
            ASSERT_EQ(Ask(*fresh, earlier.request, earlier.bank, earlier.slot), TransferSuccess)
                << label;
            ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
            recorder.answers.clear();
        }
        model.SetAcknowledgedProgram(Named(c.named));
        model.SetAnswerLocation(Named(c.location));
        model.AddFault({Fault::Refuse, c.request, -1, -1, FaultRule::kForever, c.status});

        ASSERT_EQ(Ask(*fresh, c.request, 1, c.slot), TransferSuccess) << label;
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
        EXPECT_EQ(recorder.answers, std::vector<Answer>{c.answer}) << label;
        EXPECT_EQ(fresh->GetLastError(), c.lastError) << label;
        // A timed-out request still waits for its answer.
        const bool waits = c.answer.status == TransferNoReply;
        EXPECT_EQ(fresh->RequestPerfFile(0, 0), waits ? TransferBusy : TransferSuccess) << label;
        if (!c.afterTest)
            continue;
        fresh.reset();
        recorder.answers.clear();
        CProgDump again(&simulated, &recorder, known, kTiming);
        ASSERT_EQ(Ask(again, c.request, 1, c.slot), TransferSuccess) << label;
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
        EXPECT_EQ(recorder.answers, std::vector<Answer>{*c.afterTest}) << label;
    }
}

// The same text each time, whatever failed before.
TEST_F(CProgDumpTest, SuccessInAnswerToAGetSaysNoProgramCame)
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
    EXPECT_EQ(handler.GetLastError(), kNoProgram);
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
    CInstrumentRecord drumRecord;
    CProgDump drum(&port, &drumListener, drumRecord, kTiming);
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
    CInstrumentRecord sendRecord;
    CProgDump sender(&port, &sendListener, sendRecord, kTiming);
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
    // Slot 4's data reporting an earlier slot, a later one, one outside the
    // bank, and one that differs in bit 7 only.
    for (const std::uint8_t reported : {3, 5, 60, 0x84})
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

    // A slot past 127 is compared as the whole byte, unsigned: its query
    // carries 0x04, and the answer naming 0x04 is not its own.
    ASSERT_EQ(handler.RequestPerfFile(0, 0x84), TransferSuccess);
    WaitForAnswers(3);
    EXPECT_EQ(listener.answers.back(), NoData());
    FaultRule whole{Fault::OtherProgram, Request::GetKit};
    whole.reportedProgram = 0x84;
    instrument.AddFault(whole);
    port.Inject(instrument.Receive(query).front().frame);
    WaitForAnswers(4);
    EXPECT_EQ(listener.answers.back(),
              (Answer{Answer::Data, TransferSuccess, 0x40, 0x84, slot.extra, slot.data}));
}

// The instrument's answer to the last message it logged, as it would send it
// again now.
Bytes AnswerAgain(CInstrument& instrument)
{
    const Bytes request = instrument.Log().back().bytes; // the log grows
    return instrument.Receive(request).front().frame;
}

// Trust earned by chance shows when the request whose well-ending answer it
// had ignored ends in its time-out: from then on the handler takes answers
// naming another slot (location), and two of its own in a row do not earn
// the trust again. A time-out with nothing ignored changes nothing.
TEST_F(CProgDumpTest, TrustDroppedAtTheTimeOutItCausedIsNotEarnedAgain)
{
    for (const bool location : {false, true})
    {
        SCOPED_TRACE(location ? "location" : "slot");
        OwnConnection own;
        const Bytes data{1, 2, 3};
        // Asks for slot `slot` of bank `bank`, the answer naming `other`
        // instead of the slot (location) when set; returns the answer.
        const auto send = [&](int bank, int slot, std::optional<std::uint8_t> other = std::nullopt)
        {
            own.model.SetAcknowledgedProgram(location ? std::nullopt : other);
            own.model.SetAnswerLocation(location ? other : std::nullopt);
            own.recorder.answers.clear();
            EXPECT_EQ(own.handler.SendPerfFile(data.data(), 3, 0, bank, slot), TransferSuccess);
            EXPECT_TRUE(
                TestSupport::RunEventLoopUntil([&] { return !own.recorder.answers.empty(); }));
            return own.recorder.answers.front();
        };
        const std::uint8_t other = location ? 0x47 : 16;
        send(location ? 0 : 1, 0);
        send(1, 1);
        EXPECT_EQ(send(1, 2, other), AckOf(TransferNoReply));
        // The instrument says it once more: taken now.
        own.recorder.answers.clear();
        own.port.Inject(AnswerAgain(own.model));
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !own.recorder.answers.empty(); }));
        EXPECT_EQ(own.recorder.answers, std::vector<Answer>{AckOf(TransferSuccess)});
        send(location ? 2 : 1, 3);
        send(location ? 3 : 1, 4);
        EXPECT_EQ(send(location ? 3 : 1, 5, other), AckOf(TransferSuccess));
    }

    // Both bytes trusted; an answer ignored for the slot drops the trust in
    // the slot only.
    {
        OwnConnection own;
        const Bytes bytes{1, 2, 3};
        for (int slot : {0, 1, 2, 3})
        {
            own.model.SetAcknowledgedProgram(Named(slot == 2 ? 16 : -1));
            own.model.SetAnswerLocation(Named(slot == 3 ? 0x47 : -1));
            ASSERT_EQ(own.handler.SendPerfFile(bytes.data(), 3, 0, slot == 0 ? 0 : 1, slot),
                      TransferSuccess);
            ASSERT_TRUE(
                TestSupport::RunEventLoopUntil([&] { return !own.recorder.answers.empty(); }));
            if (slot == 2) // the repeat, taken now
                own.port.Inject(AnswerAgain(own.model));
            ASSERT_TRUE(TestSupport::RunEventLoopUntil(
                [&] { return own.recorder.answers.size() == (slot == 2 ? 2u : 1u); }));
            EXPECT_EQ(own.recorder.answers.back(),
                      AckOf(slot == 3 ? TransferNoReply : TransferSuccess));
            own.recorder.answers.clear();
        }
    }

    // An answer ignored while a request waits that then gets its own says
    // nothing of the next request's time-out.
    {
        OwnConnection own;
        const Bytes bytes{1, 2, 3};
        own.model.AddFault({Fault::Late, Request::SendKit, -1, 2, 1, 0, kReplyTimeout / 2});
        own.model.AddFault({Fault::Silent, Request::SendKit, -1, 3});
        for (int slot : {0, 1, 2, 3, 4})
        {
            own.model.SetAcknowledgedProgram(Named(slot == 4 ? 16 : -1));
            own.recorder.answers.clear();
            ASSERT_EQ(own.handler.SendPerfFile(bytes.data(), 3, 0, 1, slot), TransferSuccess);
            if (slot == 2) // a copy of slot 1's acknowledgement comes first
                own.port.Inject(WriteFrame({CInstrument::kDeviceId,
                                            kProgDumpProtocol,
                                            5,
                                            kAckKit,
                                            {0x41, 1, CInstrument::kStatusSuccess}}));
            ASSERT_TRUE(
                TestSupport::RunEventLoopUntil([&] { return !own.recorder.answers.empty(); }));
            EXPECT_EQ(own.recorder.answers.front(),
                      AckOf(slot >= 3 ? TransferNoReply : TransferSuccess))
                << slot;
            if (slot == 3) // its answer, late
            {
                own.port.Inject(AnswerAgain(own.model));
                ASSERT_TRUE(TestSupport::RunEventLoopUntil(
                    [&] { return own.recorder.answers.size() == 2; }));
            }
        }
    }

    // Trusted, a request without an answer in time, then its own late answer.
    instrument.AddFault({Fault::Late, Request::SendKit, -1, 2, 1, 0, kLate});
    const Bytes data{1, 2, 3};
    for (int slot : {0, 1, 2, 3})
    {
        if (slot == 3)
            instrument.SetAcknowledgedProgram(16);
        ASSERT_EQ(handler.SendPerfFile(data.data(), 3, 0, 1, slot), TransferSuccess);
        WaitForAnswers(std::size_t(slot) + (slot >= 2 ? 2 : 1));
    }
    EXPECT_EQ(listener.answers, (std::vector<Answer>{AckOf(TransferSuccess), AckOf(TransferSuccess),
                                                     AckOf(TransferNoReply), AckOf(TransferSuccess),
                                                     AckOf(TransferNoReply)}));
}

// Program data whose message was cut short ends the request that awaits it
// (the transfer step then fails), marked so and without data; naming another
// slot it is no answer. Its header came unchecked: it teaches nothing of the
// location byte.
TEST_F(CProgDumpTest, ProgramDataCutShortEndsItsRequestAndTeachesNothing)
{
    instrument.FillBank(BankType::Kit, 1, 5);
    instrument.AddFault({Fault::Silent, Request::GetKit, -1, -1, FaultRule::kForever});
    // The beginning of a kit program's message: location, program and extra
    // byte, and some of its data.
    const auto cutShort = [&](std::uint8_t location, std::uint8_t program)
    {
        const Bytes head = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, location, program,
                            0x21, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,     0x55};
        Kivra::CBitStreamI stream(head.data(), std::uint32_t(head.size() * 8));
        EXPECT_EQ(port.ReceiveCutShort(stream), Kivra::Port::PortOK);
    };
    const Answer cut{Answer::Data, TransferSuccess, 0x40, 3, 0x21, {}, true};
    for (int bank : {0, 1})
    {
        ASSERT_EQ(handler.RequestPerfFile(bank, 3), TransferSuccess);
        cutShort(std::uint8_t(0x40 + bank), 3);
        Answer expected = cut;
        expected.bank = 0x40 + bank;
        ASSERT_EQ(listener.answers.size(), std::size_t(bank + 1));
        EXPECT_EQ(listener.answers.back(), expected);
    }
    ASSERT_EQ(handler.RequestPerfFile(0, 4), TransferSuccess);
    cutShort(0x40, 5);
    WaitForAnswers(3);
    EXPECT_EQ(listener.answers.back(), NoData());

    // Two banks' locations named in a row, but cut short: whole data naming
    // another location is still taken.
    CRecorder wholeListener;
    CInstrumentRecord wholeRecord;
    CProgDump whole(&port, &wholeListener, wholeRecord, kTiming);
    instrument.ClearFaults();
    instrument.AddFault({Fault::Silent, Request::GetKit, -1, -1, 2});
    instrument.SetAnswerLocation(0x42);
    for (int bank : {0, 1})
    {
        ASSERT_EQ(whole.RequestPerfFile(bank, 3), TransferSuccess);
        cutShort(std::uint8_t(0x40 + bank), 3);
    }
    ASSERT_EQ(whole.RequestPerfFile(1, 3), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return wholeListener.answers.size() == 3; }));
    const Program& slot = *instrument.Slot(BankType::Kit, 1, 3);
    EXPECT_EQ(wholeListener.answers.back(),
              (Answer{Answer::Data, TransferSuccess, 0x42, 3, slot.extra, slot.data}));
}

// Kit and drum program data learn their location bytes apart, and apart
// from the acknowledgements.
TEST_F(CProgDumpTest, ProgramDataOfEachTypeLearnsItsLocationApart)
{
    for (int bank : {0, 1})
    {
        instrument.FillBank(BankType::Kit, bank, 5);
        instrument.FillBank(BankType::Drum, bank, 5);
        ASSERT_EQ(handler.RequestPerfFile(bank, 3), TransferSuccess);
        WaitForAnswers(std::size_t(bank) + 1);
    }
    instrument.SetAnswerLocation(0x40);
    const Bytes data{1, 2, 3};
    ASSERT_EQ(handler.SendPatchFile(data.data(), 3, 0, 1, 4), TransferSuccess);
    WaitForAnswers(3);
    EXPECT_EQ(listener.answers.back(), AckOf(TransferSuccess));
    ASSERT_EQ(handler.RequestPatchFile(1, 3), TransferSuccess);
    WaitForAnswers(4);
    const Program& drum = *instrument.Slot(BankType::Drum, 1, 3);
    EXPECT_EQ(listener.answers.back(),
              (Answer{Answer::Data, TransferSuccess, 0x40, 3, drum.extra, drum.data}));
    ASSERT_EQ(handler.RequestPerfFile(1, 3), TransferSuccess);
    WaitForAnswers(5);
    EXPECT_EQ(listener.answers.back(), NoData());
}

// A held answer that can be no owed one any more, as another answer settled
// the one it could be, is taken at once: the handler is idle again long
// before the time-out.
TEST_F(CProgDumpTest, HeldAnswerIsTakenOnceAnotherSettledTheOwedOne)
{
    OwnConnection own(TestSupport::UnpacedTiming(std::chrono::seconds(30)));
    own.record.Owe({Awaiting::KitData, 0x40, 9}, CInstrumentRecord::Clock::now());
    own.model.AddFault({Fault::Silent, Request::Any, -1, -1, FaultRule::kForever});
    const Bytes data{1, 2, 3};
    ASSERT_EQ(own.handler.SendPerfFile(data.data(), 3, 0, 0, 0), TransferSuccess);
    // An acknowledgement that could answer the send or the owed query, then
    // the query's program.
    own.port.Inject(WriteFrame({CInstrument::kDeviceId,
                                kProgDumpProtocol,
                                5,
                                kAckKit,
                                {0x40, 9, CInstrument::kStatusSuccess}}));
    instrument.Slot(BankType::Kit, 0, 9) = Program{{4, 5, 6}, 0};
    const Bytes query =
        WriteFrame({CInstrument::kDeviceId, kProgDumpProtocol, 5, kQryKit, {0x40, 9}});
    own.port.Inject(instrument.Receive(query).front().frame);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return own.port.Pending() == 0; }));
    EXPECT_EQ(own.recorder.answers, std::vector<Answer>{AckOf(TransferSuccess)});
    EXPECT_TRUE(own.record.GetOwed().empty());
    EXPECT_EQ(own.handler.RequestPerfFile(0, 1), TransferSuccess);
}

// Answers held and taken at their time-outs teach what taken answers teach,
// so that an instrument that names its own slots soon pays no more waits. A
// program held keeps its bytes, none too.
TEST_F(CProgDumpTest, HeldAnswersTakenAtTheirTimeOutsTeachTheirBytes)
{
    const auto now = CInstrumentRecord::Clock::now();
    record.Owe({Protocol::ProgDump::Awaiting::KitAck, 0x40, 9}, now);
    const Bytes data{1, 2, 3};
    for (int slot : {0, 1})
    {
        ASSERT_EQ(handler.SendPerfFile(data.data(), 3, 0, 0, slot), TransferSuccess);
        WaitForAnswers(std::size_t(slot) + 1);
    }
    EXPECT_EQ(listener.answers,
              (std::vector<Answer>{AckOf(TransferSuccess), AckOf(TransferSuccess)}));
    EXPECT_TRUE(record.SlotEcho(AnswerKind::KitAck, Awaiting::KitAck)->Trusted());
    EXPECT_EQ(record.GetOwed().size(), 1u) << "still owed";

    record.Owe({Protocol::ProgDump::Awaiting::KitData, 0x40, 3}, now);
    instrument.AddFault({Fault::Silent, Request::GetKit});
    ASSERT_EQ(handler.RequestPerfFile(1, 3), TransferSuccess);
    port.Inject(
        WriteFrame({CInstrument::kDeviceId, kProgDumpProtocol, 5, kDtaKit, {0x40, 3, 0x21}}));
    WaitForAnswers(3);
    EXPECT_EQ(listener.answers.back(), (Answer{Answer::Data, TransferSuccess, 0x40, 3, 0x21, {}}));
}

// Once its time-out has come, a request takes its late answer as it comes,
// whatever answer is owed: nothing is held that no time-out would end.
TEST_F(CProgDumpTest, TimedOutRequestTakesItsLateAnswerThoughOneIsOwed)
{
    record.Owe({Protocol::ProgDump::Awaiting::KitAck, 0x40, 0}, CInstrumentRecord::Clock::now());
    instrument.AddFault({Fault::Silent, Request::SendKit});
    const Bytes data{1, 2, 3};
    ASSERT_EQ(handler.SendPerfFile(data.data(), 3, 0, 0, 0), TransferSuccess);
    WaitForAnswers(1);
    port.Inject(AnswerAgain(instrument));
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return listener.answers.size() == 2; }));
    EXPECT_EQ(listener.answers,
              (std::vector<Answer>{AckOf(TransferNoReply), AckOf(TransferSuccess)}));
    EXPECT_EQ(handler.RequestPerfFile(0, 1), TransferSuccess);
}

// What a handler still waits for when it goes is owed an answer in the
// connection's record. The next handler holds an answer that could be that
// one or its own request's: the next answer that can be its own is taken,
// the held one settling the owed; at the time-out the held one is taken,
// with the program it brought. A handler that goes with an answer held
// settles the owed one with it, and is owed its own.
TEST_F(CProgDumpTest, AnswerThatCouldBeOwedIsHeldUntilTheRequestsOwnOrItsTimeOut)
{
    const Bytes data{1, 2, 3};
    instrument.AddFault({Fault::Silent, Request::SendKit, 0, 49});
    {
        CRecorder timedOut;
        CProgDump first(&port, &timedOut, record, kTiming);
        ASSERT_EQ(first.SendPerfFile(data.data(), 3, 0, 0, 49), TransferSuccess);
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !timedOut.answers.empty(); }));
    }
    const Bytes late = AnswerAgain(instrument);
    ASSERT_EQ(record.GetOwed().size(), 1u);
    EXPECT_EQ(record.GetOwed()[0].request.program, 49);

    CRecorder recorder;
    auto next = std::make_unique<CProgDump>(&port, &recorder, record, kTiming);
    instrument.AddFault({Fault::Late, Request::SendKit, 1, 0, 1, 0, kReplyTimeout / 2});
    ASSERT_EQ(next->SendPerfFile(data.data(), 3, 0, 1, 0), TransferSuccess);
    port.Inject(late);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return port.Delivered() == 1; }));
    EXPECT_TRUE(recorder.answers.empty()) << "the late answer is held";
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
    EXPECT_EQ(recorder.answers, std::vector<Answer>{AckOf(TransferSuccess)});
    EXPECT_TRUE(record.GetOwed().empty()) << "settled by the held answer";
    next.reset();

    // Kit 003 of bank A asked for and never answered; bank B's is asked for
    // and the first's program comes, then another's, then nothing.
    instrument.FillBank(BankType::Kit, 0, 5, 1);
    instrument.FillBank(BankType::Kit, 1, 5, 2);
    instrument.AddFault({Fault::Silent, Request::GetKit, -1, -1, FaultRule::kForever});
    {
        CRecorder timedOut;
        CProgDump first(&port, &timedOut, record, kTiming);
        ASSERT_EQ(first.RequestPerfFile(0, 3), TransferSuccess);
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !timedOut.answers.empty(); }));
    }
    instrument.ClearFaults();
    const Bytes program = AnswerAgain(instrument);
    instrument.AddFault({Fault::Silent, Request::GetKit, -1, -1, FaultRule::kForever});
    recorder.answers.clear();
    next = std::make_unique<CProgDump>(&port, &recorder, record, kTiming);
    ASSERT_EQ(next->RequestPerfFile(1, 3), TransferSuccess);
    port.Inject(program);
    {
        FaultRule other{Fault::OtherProgram, Request::GetKit};
        other.reportedProgram = 5;
        instrument.ClearFaults();
        instrument.AddFault(other);
        const Bytes query = instrument.Log().back().bytes;
        port.Inject(instrument.Receive(query).front().frame);
    }
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !recorder.answers.empty(); }));
    const Program& slot = *instrument.Slot(BankType::Kit, 0, 3);
    EXPECT_EQ(recorder.answers, (std::vector<Answer>{{Answer::Data, TransferSuccess, 0x40, 3,
                                                      slot.extra, slot.data}}));
    EXPECT_EQ(record.GetOwed().size(), 1u) << "its owed answer stays owed";

    // Gone while holding the answer: it settles the owed request, and the
    // handler's own request is owed.
    instrument.AddFault({Fault::Silent, Request::GetKit, -1, -1, FaultRule::kForever});
    ASSERT_EQ(next->RequestPerfFile(2, 3), TransferSuccess);
    port.Inject(program);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return port.Pending() == 0; }));
    next.reset();
    ASSERT_EQ(record.GetOwed().size(), 1u);
    EXPECT_EQ(record.GetOwed()[0].request.location, 0x42);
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
