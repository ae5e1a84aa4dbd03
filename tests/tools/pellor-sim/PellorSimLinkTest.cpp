// The protocols over the real MIDI link: the simulator program serves the
// instrument on a pseudo-terminal; the handshake and program-dump handlers
// talk to it through CPortMIDI, CStream and the platform layer.

#include "CInstrument.h"
#include "engine/CManager.h"
#include "protocol/CCtrl.h"
#include "protocol/TransmitTiming.h"
#include "protocol/progdump/CProgDump.h"
#include "queue/BankFileType.h"
#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/port/CPortMIDI.h"

#include "CRecordingProgress.h"
#include "event_loop.h"
#include "program_files.h"
#include "simulator_process.h"
#include "system_temp_folder.h"
#include "unpaced_timing.h"
#include "virtual_devices.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace
{
using Protocol::ProgDump::ProgramData;

class Listener : public Protocol::ICtrl, public Protocol::ProgDump::IProgDump
{
public:
    void OnCtrlResult(TransferStatus result, std::uint32_t version) override
    {
        handshake = result;
        instrumentVersion = version;
    }
    void OnData(TransferStatus status, const ProgramData* data) override
    {
        dataStatus = status;
        if (data && status == TransferSuccess)
        {
            program.assign(data->data, data->data + data->length);
            extra = data->extra;
        }
    }
    void OnAck(TransferStatus status) override { ack = status; }

    std::optional<TransferStatus> handshake;
    std::uint32_t instrumentVersion = 0;
    std::optional<TransferStatus> dataStatus;
    std::optional<TransferStatus> ack;
    std::vector<std::uint8_t> program;
    int extra = -1;
};

class OverTheMidiLink : public testing::Test
{
protected:
    // Starts the simulator with the arguments, opens its device and
    // handshakes; false when any of it fails.
    void Connect(const std::vector<std::string>& arguments)
    {
        m_simulator =
            std::make_unique<TestSupport::SimulatorProcess>(PELLOR_SIM_PROGRAM, arguments);
        const std::string entry = m_simulator->DeviceEntry();
        ASSERT_EQ(entry.rfind("Pellor Sim=/dev/", 0), 0u) << entry;
        m_devices.emplace(entry);

        Tamlo::MIDI::CMIDISettings settings;
        settings.inputName = settings.outputName = "Pellor Sim";
        m_stream = std::make_unique<Tamlo::MIDI::CStream>(settings, &m_port, -1);
        m_port.SetStream(m_stream.get());
        ASSERT_TRUE(m_stream->IsOpen());

        m_ctrl = std::make_unique<Protocol::CCtrl>(&m_port, &m_listener, kTiming);
        m_ctrl->StartHandshake();
        ASSERT_TRUE(
            TestSupport::RunEventLoopUntil([&] { return m_listener.handshake.has_value(); }));
        ASSERT_EQ(*m_listener.handshake, TransferSuccess);
        ASSERT_TRUE(m_ctrl->IsProgDumpPresent());
        m_progDump = std::make_unique<Protocol::ProgDump::CProgDump>(&m_port, &m_listener, m_record,
                                                                     kTiming);
    }

    void TearDown() override
    {
        // The handlers detach before the stream and the port go.
        m_progDump.reset();
        m_ctrl.reset();
        m_stream.reset();
        m_simulator.reset();
        m_devices.reset();
    }

    static constexpr TransmitTiming kTiming = TestSupport::UnpacedTiming();
    Tamlo::Port::CPortMIDI m_port{Sim::CInstrument::kDeviceId};
    Listener m_listener;
    Protocol::ProgDump::CInstrumentRecord m_record;
    std::unique_ptr<TestSupport::SimulatorProcess> m_simulator;
    std::optional<TestSupport::VirtualDevices> m_devices;
    std::unique_ptr<Tamlo::MIDI::CStream> m_stream;
    std::unique_ptr<Protocol::CCtrl> m_ctrl;
    std::unique_ptr<Protocol::ProgDump::CProgDump> m_progDump;
};

std::string TempPath()
{
    char path[] = "/tmp/pellor-sim-link-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    std::remove(path); // the simulator starts without a memory
    return path;
}
} // namespace

TEST_F(OverTheMidiLink, HandshakeThenOneKitProgramComesBackByteForByte)
{
    Connect({"--instant", "--fill", "kit:2:64", "--version", "131"});
    EXPECT_EQ(m_listener.instrumentVersion, 131u);

    ASSERT_EQ(m_progDump->RequestPerfFile(2, 17), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return m_listener.dataStatus.has_value(); }));
    ASSERT_EQ(*m_listener.dataStatus, TransferSuccess);

    Sim::CInstrument expected;
    expected.FillBank(Sim::BankType::Kit, 2, 64);
    const Sim::Program& program = *expected.Slot(Sim::BankType::Kit, 2, 17);
    EXPECT_EQ(m_listener.program, program.data);
    EXPECT_EQ(m_listener.extra, program.extra);
}

TEST_F(OverTheMidiLink, SentProgramIsStoredInTheSimulatorsMemoryFile)
{
    const std::string memory = TempPath();
    // At the pace of a MIDI wire, as the simulator runs by default.
    Connect({"--memory", memory});
    const std::vector<std::uint8_t> data = {0x00, 0x7F, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A};
    ASSERT_EQ(m_progDump->SendPatchFile(data.data(), int(data.size()), 5, 6, 49), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return m_listener.ack.has_value(); }));
    EXPECT_EQ(*m_listener.ack, TransferSuccess);

    EXPECT_EQ(m_simulator->Stop(), 0);
    std::ifstream in(memory);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\ndrum 6 49 5 007f80ff123456789a\n"), std::string::npos)
        << text.str();
    std::remove(memory.c_str());
}

TEST_F(OverTheMidiLink, RefusalFaultReachesTheHandlerAsAnError)
{
    Connect({"--instant", "--fill", "kit:0:16", "--fault", "refuse,on=get-kit,program=3,status=5"});
    ASSERT_EQ(m_progDump->RequestPerfFile(0, 3), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return m_listener.ack.has_value(); }));
    EXPECT_EQ(*m_listener.ack, TransferError);
    EXPECT_FALSE(m_listener.dataStatus.has_value());
    EXPECT_FALSE(m_progDump->GetLastError().empty());

    // The fault was for one request: the next one is answered.
    m_listener.ack.reset();
    ASSERT_EQ(m_progDump->RequestPerfFile(0, 3), TransferSuccess);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return m_listener.dataStatus.has_value(); }));
    EXPECT_EQ(m_listener.program.size(), 16u);
}

// The largest program whose data message fits one input buffer: location,
// program and extra byte, then its bytes seven bits to a MIDI byte, framed.
constexpr std::size_t kDataMessageOverhead = 7 + 3 + 2;
constexpr std::size_t DataMessageSize(std::size_t program)
{
    return kDataMessageOverhead + (program * 8 + 6) / 7;
}
static_assert(DataMessageSize(Protocol::ProgDump::CProgDump::kMaxReceivableProgramSize) ==
              std::size_t(Tamlo::MIDI::CStream::kBufferSize));

// A program whose message is longer than the input buffer arrives in pieces:
// the get fails at it with its slot and the size it is known to pass, the
// old archive stays, and the rest of the message disturbs nothing after it.
// One that fills the buffer exactly arrives whole.
TEST_F(OverTheMidiLink, ProgramLongerThanTheInputBufferFailsTheGetNamingItsSlot)
{
    const std::size_t largest = Protocol::ProgDump::CProgDump::kMaxReceivableProgramSize;
    // Slot 3 of banks 0, 1 and 2; three short programs before each.
    const struct
    {
        std::size_t size;
        const char* held;
    } rows[] = {{largest, "1781"}, {largest + 1, "more than 1781"}, {4000, "more than 1781"}};
    TestSupport::SystemTempFolder folder;
    const wxString memory = folder.Path() + "/memory";
    {
        std::ofstream out(memory.ToStdString());
        static const char digits[] = "0123456789abcdef";
        for (int bank = 0; bank < 3; ++bank)
            for (int slot = 0; slot < 4; ++slot)
            {
                const std::size_t size = slot < 3 ? 16 : rows[bank].size;
                out << "kit " << bank << ' ' << slot << " 0 ";
                for (std::uint8_t byte : Sim::CInstrument::MakeProgram(size, unsigned(slot)).data)
                    out << digits[byte >> 4] << digits[byte & 15];
                out << '\n';
            }
    }
    Connect({"--instant", "--memory", memory.ToStdString(), "--fill", "kit:3:16"});
    CRecordingProgress progress;
    CManager manager(&m_port, &progress, m_record, kTiming);
    for (int bank = 0; bank < 3; ++bank)
    {
        SCOPED_TRACE(rows[bank].size);
        const wxString archive = folder.Path() + wxString::Format("/bank-%d", bank);
        wxFFile(archive, "wb").Write("old", 3);
        manager.GetBank(Queue::kKitFiles, bank, archive);
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !progress.Transferring(); }));
        EXPECT_EQ("Get Bank failed: Kit 003 holds " + wxString(rows[bank].held) +
                      " bytes of program data; at most 288 can be sent back",
                  progress.status);
        wxString kept;
        wxFFile(archive, "rb").ReadAll(&kept);
        EXPECT_EQ("old", kept);
    }
    const wxString whole = folder.Path() + "/bank-3";
    manager.GetBank(Queue::kKitFiles, 3, whole);
    ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !progress.Transferring(); }));
    EXPECT_EQ("50 Kits stored in bank archive.", progress.status);
    EXPECT_EQ(50u, TestSupport::ArchiveEntries(whole).size());
    EXPECT_EQ(m_simulator->Stop(), 0) << "its memory saved while its folder is there";
}
