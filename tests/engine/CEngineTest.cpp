/*
 * Tests CEngine against a simulated instrument reached through CSimulatedPort. They cover
 * handshake outcomes and the bank counts they set, when the instrument record is kept or
 * forgotten, the remembered folder and bank, time-outs, transfers that are cut short, and sending
 * a bank through ISendBankDialog. Connect builds the engine, whose construction starts the
 * handshake, and runs the event loop until it settles. Progress calls are recorded by
 * CRecordingProgress, and the instrument's behaviour is shaped with fault rules before Connect.
 */
#include "engine/CEngine.h"
#include "engine/BankCounts.h"
#include "engine/CManager.h"
#include "engine/ISendBankDialog.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "queue/BankFileType.h"

#include "CRecordingProgress.h"
#include "CScopedBankCounts.h"
#include "CSimulatedPort.h"
#include "TransferFolders.h"
#include "event_loop.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "unpaced_timing.h"
#include "wx_print.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <memory>
#include <optional>

namespace
{
using Sim::Fault;
using Sim::FaultRule;
using Sim::Request;

// 200 ms; the late-reply test waits twice this, and the manager test allows ten times it.
constexpr int kReplyTimeout = 200;
// A time-out the tests need not wait five seconds for.
constexpr TransmitTiming kTiming =
    TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout));

// Stands in for the send-bank dialog: keeps every descriptor it was shown and
// gives the prepared answer; none means the user cancels.
class CFakeSendBankDialog final : public ISendBankDialog
{
public:
    // The descriptor is recorded before the answer is checked, so cancelled calls are kept too.
    bool Choose(const BankInfo& info, BankChoice& choice) override
    {
        shown.push_back(info);
        if (!answer)
            return false;
        choice = *answer;
        return true;
    }

    std::vector<BankInfo> shown;
    std::optional<BankChoice> answer;
};

class CEngineTest : public testing::Test
{
protected:
    TestSupport::CScopedBankCounts m_counts;

    // Connects and runs the event loop until the handshake has ended one way
    // or the other.
    void Connect()
    {
        // "/music" is the starting folder that GetLastFolder reports in RemembersFolderAndBank.
        m_engine = std::make_unique<CEngine>(nullptr, &m_port, &m_progress, m_record, "/music", "",
                                             kTiming);
        // More than one progress call means something came after "Handshaking...", and no pending
        // port traffic means the instrument has nothing left to answer.
        ASSERT_TRUE(TestSupport::RunEventLoopUntil(
            [this] { return m_progress.calls.size() > 1 && m_port.Pending() == 0; }));
        // A further 20 ms lets replies that arrive after the handshake, such as the duplicate
        // protocol list, be handled before the checks.
        TestSupport::RunEventLoopFor(20);
    }

    TestSupport::SystemTempFolder m_folder;
    Sim::CInstrument m_instrument;
    Sim::CSimulatedPort m_port{m_instrument};
    CRecordingProgress m_progress;
    Protocol::ProgDump::CInstrumentRecord m_record;
    std::unique_ptr<CEngine> m_engine;
};

TEST_F(CEngineTest, HandshakeOutcomes)
{
    // Cases: versions 130 and 129 give eight kit banks and 128 gives four, while selector 3 with
    // version 0 gives eight. Protocol 8 must be at version 5: 4 asks for an instrument upgrade, 6
    // asks for a Manager upgrade, and a missing protocol 8 is unsupported.
    const struct
    {
        std::uint16_t selector;
        std::uint16_t version;
        std::map<std::uint8_t, std::uint8_t> protocols;
        const char* status;
        bool connected;
        int kitBanks;
    } cases[] = {
        {0, 130, {{7, 0}, {8, 5}}, "Ready to roll", true, 8},
        {0, 129, {{7, 0}, {8, 5}}, "Ready to roll", true, 8},
        {0, 128, {{7, 0}, {8, 5}}, "Ready to roll", true, 4},
        {3, 0, {{7, 0}, {8, 5}}, "Ready to roll", true, 8},
        {0, 128, {{7, 0}, {8, 4}}, "ERROR: Please upgrade your drum OS. (PD 4 < 5)", false, 4},
        {0, 130, {{7, 0}, {8, 6}}, "ERROR: Please upgrade your Manager (PD 6 > 5).", false, 8},
        {0, 130, {{7, 0}}, "ERROR: ProgDump not supported. Please restart drum.", false, 8},
    };
    for (const auto& c : cases)
    {
        // The counts are cleared before the old engine is destroyed and a new one connects, so
        // each case starts from the defaults.
        BankCounts::Current() = BankCounts();
        m_engine.reset();
        m_progress.Clear();
        m_instrument.SetVersionSpec(std::uint8_t(c.selector), 1, c.version);
        m_instrument.SetProtocols(c.protocols);
        Connect();
        EXPECT_EQ((std::vector<wxString>{"status: Handshaking...", wxString("status: ") + c.status,
                                         c.connected ? "connected: yes" : "connected: no"}),
                  m_progress.calls)
            << c.status;
        EXPECT_EQ(c.connected, m_engine->GetManager() != nullptr);
        const BankCounts& counts = BankCounts::Current();
        // The kit bank count follows the version even when the handshake fails, as in the PD 4
        // case with four banks.
        EXPECT_EQ(c.kitBanks, counts.kitBanks) << c.version;
        EXPECT_EQ(8, counts.drumBanks);
        EXPECT_EQ(50, counts.programsPerKitBank);
        EXPECT_EQ(50, counts.programsPerDrumBank);
    }
}

// What the connection knows of the instrument holds while the handshake's
// version reply gives the same version, even when the rest of the handshake
// fails, and is forgotten for another: another instrument on the same ports.
// A handshake without a reply changes nothing.
TEST_F(CEngineTest, AnotherInstrumentVersionForgetsWhatWasKnown)
{
    // Each case starts from a record handshaken at 130 that owes a kit acknowledgement. A version
    // reply of 130 keeps it, even if the protocol list goes unanswered. A different version
    // forgets it, and so does a silent protocol list after a 129 reply. With the version request
    // left silent, no version arrives and the record is kept even for 129.
    const struct
    {
        std::uint16_t version;
        std::optional<Request> silent; // the handshake's request left unanswered
        bool kept;
    } cases[] = {
        {130, std::nullopt, true},         {130, Request::ProtocolList, true},
        {129, Request::VersionSpec, true}, {129, Request::ProtocolList, false},
        {129, std::nullopt, false},        {0, std::nullopt, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << (c.silent ? ", no full handshake" : ""));
        // A fresh record per case, so one case's forgetting cannot carry into the next.
        m_record = Protocol::ProgDump::CInstrumentRecord();
        m_record.Handshaken(130);
        const auto now = Protocol::ProgDump::CInstrumentRecord::Clock::now();
        m_record.Owe({Protocol::ProgDump::Awaiting::KitAck, 0x40, 0}, now);
        m_instrument.SetVersion(c.version);
        m_instrument.ClearFaults();
        if (c.silent)
            m_instrument.AddFault({Fault::Silent, *c.silent});
        m_engine.reset();
        m_progress.Clear();
        Connect();
        // The owed entry is the marker: still there means the record was kept.
        EXPECT_EQ(c.kept, !m_record.GetOwed().empty());
    }
}

TEST_F(CEngineTest, RemembersFolderAndBank)
{
    Connect();
    EXPECT_EQ("/music", m_engine->GetLastFolder());
    EXPECT_EQ(0, m_engine->GetLastBank());
    m_engine->SetLastFolder("/banks");
    m_engine->SetLastBank(2);
    EXPECT_EQ("/banks", m_engine->GetLastFolder());
    EXPECT_EQ(2, m_engine->GetLastBank());
}

TEST_F(CEngineTest, NoReplyThenALateReplyStillConnects)
{
    FaultRule late;
    late.fault = Fault::Late;
    late.on = Request::VersionSpec;
    // Arriving after twice the time-out, the reply first produces the no-reply status and then
    // still completes the handshake.
    late.delayMilliseconds = 2 * kReplyTimeout;
    m_instrument.AddFault(late);
    Connect();
    EXPECT_EQ((std::vector<wxString>{"status: Handshaking...",
                                     "status: No reply from drum. Please check MIDI setup.",
                                     "status: Ready to roll", "connected: yes"}),
              m_progress.calls);
    EXPECT_NE(nullptr, m_engine->GetManager());
}

TEST_F(CEngineTest, PortWithoutOutputGetsNoReply)
{
    m_port.SetOutputOpen(false);
    m_engine = std::make_unique<CEngine>(nullptr, &m_port, &m_progress, m_record, "", "", kTiming);
    // With the output closed the instrument never answers, so only two calls come: the handshake
    // status and the no-reply status.
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return m_progress.calls.size() == 2; }));
    EXPECT_EQ("No reply from drum. Please check MIDI setup.", m_progress.status);
    EXPECT_TRUE(m_progress.Calls("connected").empty());
    EXPECT_EQ(nullptr, m_engine->GetManager());
}

TEST_F(CEngineTest, UnexpectedReplyAfterTheHandshakeKeepsTheConnection)
{
    FaultRule twice;
    twice.fault = Fault::Twice;
    twice.on = Request::ProtocolList;
    // The duplicate protocol list arrives after the handshake is done; it is reported as an error,
    // but the manager survives.
    m_instrument.AddFault(twice);
    Connect();
    EXPECT_EQ(
        (std::vector<wxString>{"status: Handshaking...", "status: Ready to roll", "connected: yes",
                               "status: Unable to connect to drum: Unknown error"}),
        m_progress.calls);
    EXPECT_NE(nullptr, m_engine->GetManager());
}

TEST_F(CEngineTest, DeletingTheEngineDuringATransferRemovesItsFolder)
{
    m_instrument.FillBank(Sim::BankType::Kit, 0, 247);
    FaultRule silent;
    silent.fault = Fault::Silent;
    silent.program = 2;
    // Program 2 goes unanswered, which leaves the transfer open partway through.
    m_instrument.AddFault(silent);
    Connect();
    ASSERT_NE(nullptr, m_engine->GetManager());
    m_engine->GetManager()->GetBank(Queue::kKitFiles, 0, m_folder.Path() + "/bank.qvx_kitbank");
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return m_port.Pending() == 0; }));
    // While the transfer is open, exactly one transfer folder exists, and destroying the engine
    // removes it. The transfer began but no end was reported.
    EXPECT_EQ(1u, TransferFolders().size());
    m_engine.reset();
    EXPECT_TRUE(TransferFolders().empty());
    EXPECT_EQ(1, m_progress.begins);
    EXPECT_EQ(0, m_progress.ends);
}

// The manager made at the end of the handshake requests with the engine's
// timing: a request that gets no answer fails after the short time-out, not
// after the program's five seconds.
TEST_F(CEngineTest, TheManagerRequestsWithTheEnginesTiming)
{
    m_instrument.AddFault({Fault::Silent, Request::GetKit});
    Connect();
    ASSERT_NE(nullptr, m_engine->GetManager());
    m_engine->GetManager()->GetBank(Queue::kKitFiles, 0, m_folder.Path() + "/bank.qvx_kitbank");
    // Up to ten time-outs, two seconds in all, is enough only if the manager uses kTiming and not
    // the five-second default.
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return !m_progress.Transferring(); },
                                               10 * kReplyTimeout));
    EXPECT_EQ("Get Bank failed: No reply from drum", m_progress.status);
}

TEST_F(CEngineTest, CancelledSendRemembersNothingAndSendsNothing)
{
    // Version 128 means four kit banks, which the kit descriptor must show.
    m_instrument.SetVersion(128); // an old instrument: 4 kit banks
    Connect();
    m_engine->SetLastFolder("/banks");
    m_engine->SetLastBank(6);
    m_progress.Clear();
    CFakeSendBankDialog dialog;
    // No answer is prepared, so both dialogs count as cancelled.
    m_engine->SendKitBank("", dialog);
    m_engine->SendDrumBank("/drop/Bank U2.qvx_drumbank", dialog);

    ASSERT_EQ(2u, dialog.shown.size());
    const BankInfo& kit = dialog.shown[0];
    EXPECT_EQ("qvx_kitbank", kit.typeKey);
    EXPECT_EQ((std::vector<wxString>{"A", "B", "C", "D"}),
              std::vector<wxString>(kit.bankNames.begin(), kit.bankNames.end()));
    EXPECT_EQ("", kit.presetFile);
    const BankInfo& drum = dialog.shown[1];
    EXPECT_EQ("qvx_drumbank", drum.typeKey);
    EXPECT_EQ(8, drum.bankCount);
    EXPECT_EQ("/drop/Bank U2.qvx_drumbank", drum.presetFile);
    for (const BankInfo& info : dialog.shown)
    {
        // Both dialogs start from the remembered folder and bank.
        EXPECT_EQ("/banks", info.defaultFolder);
        EXPECT_EQ(6, info.selectedBank);
    }
    EXPECT_EQ("/banks", m_engine->GetLastFolder());
    EXPECT_EQ(6, m_engine->GetLastBank());
    // A cancel reports no progress and leaves the remembered values as they were.
    EXPECT_TRUE(m_progress.calls.empty());
}

TEST_F(CEngineTest, SendRemembersTheChoiceEvenWhenTheArchiveIsRefused)
{
    Connect();
    m_progress.Clear();
    CFakeSendBankDialog dialog;
    const wxString archive = m_folder / "broken.qvx_kitbank";
    // These bytes are not a zip archive, so the send must refuse them.
    TestSupport::WriteBytes(archive, {'n', 'o', ' ', 'z', 'i', 'p'});
    // The answer's fields are folder, file and bank, in that order.
    dialog.answer = {"/elsewhere", archive, 2};
    m_engine->SendKitBank("", dialog);
    // The choice is remembered before the archive is examined, so a refused archive still updates
    // it.
    EXPECT_EQ("/elsewhere", m_engine->GetLastFolder());
    EXPECT_EQ(2, m_engine->GetLastBank());
    EXPECT_EQ(
        (std::vector<wxString>{"status: Sending Kit Bank...", "status: Bank archive seems corrupt",
                               "error: Send Bank | Bank archive seems corrupt"}),
        m_progress.calls);
}

TEST_F(CEngineTest, SendPutsTheChosenArchiveIntoTheChosenBank)
{
    // Only slots 4 and 9 of drum bank 0 hold programs, which makes the "2 Drums" count below.
    m_instrument.Slot(Sim::BankType::Drum, 0, 4) = Sim::CInstrument::MakeProgram(248, 4);
    m_instrument.Slot(Sim::BankType::Drum, 0, 9) = Sim::CInstrument::MakeProgram(248, 9);
    Connect();
    const wxString archive = m_folder / "Bank U1.qvx_drumbank";
    // Getting bank 0 first writes those two drums into the archive that is then sent.
    m_engine->GetManager()->GetBank(Queue::kDrumFiles, 0, archive);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return !m_progress.Transferring(); }));
    ASSERT_TRUE(wxFileExists(archive));

    CFakeSendBankDialog dialog;
    // Bank index 5 is "Bank U6", the name in the status message.
    dialog.answer = {m_folder.Path(), archive, 5};
    m_engine->SendDrumBank(archive, dialog);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return !m_progress.Transferring(); }));
    ASSERT_EQ(1u, dialog.shown.size());
    EXPECT_EQ(archive, dialog.shown[0].presetFile);
    EXPECT_EQ("2 Drums sent to Bank U6.", m_progress.status);
    // Each drum lands in the same slot of bank 5 that it held in bank 0.
    EXPECT_EQ(m_instrument.Slot(Sim::BankType::Drum, 0, 4),
              m_instrument.Slot(Sim::BankType::Drum, 5, 4));
    EXPECT_EQ(m_instrument.Slot(Sim::BankType::Drum, 0, 9),
              m_instrument.Slot(Sim::BankType::Drum, 5, 9));
    EXPECT_EQ(5, m_engine->GetLastBank());
    EXPECT_EQ(m_folder.Path(), m_engine->GetLastFolder());
}
} // namespace
