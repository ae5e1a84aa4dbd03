#include "engine/CManager.h"
#include "engine/BankCounts.h"
#include "engine/CTempDir.h"
#include "protocol/TransmitTiming.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "queue/BankFileType.h"
#include "queue/CDummy.h"
#include "queue/FolderListing.h"
#include "tamlo/fs/CFolderLock.h"
#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/zip/CZip.h"

#include "CRecordingProgress.h"
#include "CScopedBankCounts.h"
#include "CSimulatedPort.h"
#include "DeepArchive.h"
#include "TransferFolders.h"
#include "counting_log.h"
#include "event_loop.h"
#include "fifo_writer.h"
#include "file_size_limit.h"
#include "program_files.h"
#include "raw_zip.h"
#include "scoped_override.h"
#include "system_temp_folder.h"
#include "temp_folder.h"
#include "unpaced_timing.h"
#include "unprivileged.h"
#include "wx_print.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Sim::BankType;
using Sim::Fault;
using Sim::FaultRule;
using Sim::Request;
using TestSupport::ByteVector;

constexpr int kReplyTimeout = 200;
// Long enough after the time-out that the test sees the time-out first.
constexpr int kLate = 4 * kReplyTimeout;

wxArrayString FilesIn(const wxString& folder)
{
    wxArrayString files;
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    files.Sort();
    return files;
}

std::vector<wxString> Names(const wxArrayString& paths)
{
    std::vector<wxString> names;
    for (const wxString& path : paths)
        names.push_back(wxFileName(path).GetFullName());
    return names;
}

// Another process changes the transfer folder while a transfer runs: at the
// first report of that text, with the status the transfer then ends in.
struct FolderChange
{
    bool send;
    const char* when;
    const char* text;
};

class CManagerTest : public testing::Test
{
protected:
    // No pause by default, and a time-out the tests need not wait five
    // seconds for.
    explicit CManagerTest(const TransmitTiming& timing =
                              TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout)))
        : m_timing(timing)
    {
    }

    TestSupport::CScopedBankCounts m_counts;

    // Runs the event loop until the transfer has ended.
    void WaitForEnd()
    {
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return !m_progress.Transferring(); }));
    }

    // Runs the event loop until the instrument's answers are all delivered.
    void WaitForPort()
    {
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([this] { return m_port.Pending() == 0; }));
    }

    template <class Type> void GetBank(const Type& type, int bank, const wxString& archive)
    {
        m_manager.GetBank(type, bank, archive);
        WaitForEnd();
    }

    template <class Type> void SendBank(const Type& type, const wxString& archive, int bank)
    {
        m_manager.SendBank(type, archive, bank);
        WaitForEnd();
    }

    wxString Archive(const wxString& name) const { return m_folder.Path() + "/" + name; }

    // The next request of one kind for one slot meets the fault.
    void AddFault(Fault fault, Request on, int program, int delayMilliseconds = 0)
    {
        FaultRule rule;
        rule.fault = fault;
        rule.on = on;
        rule.program = program;
        rule.delayMilliseconds = delayMilliseconds;
        m_instrument.AddFault(rule);
    }

    // Requests of one kind the instrument has received, as (bank, slot).
    std::vector<std::pair<int, int>> Requests(Request kind) const
    {
        std::vector<std::pair<int, int>> found;
        for (const Sim::HostMessage& message : m_instrument.Log())
            if (message.request == kind)
                found.emplace_back(message.bank, message.program);
        return found;
    }

    // A bank archive of program files, each (file name, tag, program number, data).
    struct Entry
    {
        wxString name;
        wxString tag;
        int program;
        ByteVector data;
    };
    wxString MakeArchive(const wxString& name, const std::vector<Entry>& entries)
    {
        const wxString folder = m_folder.Path() + "/make-" + name;
        wxMkdir(folder);
        wxArrayString files;
        for (const Entry& entry : entries)
        {
            const wxString path = folder + "/" + entry.name;
            wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            EXPECT_TRUE(TestSupport::WriteProgramFile(path, entry.tag, 0x40, entry.program,
                                                      entry.program + 0x10, entry.data));
            files.Add(path);
        }
        const wxString archive = Archive(name);
        EXPECT_EQ(0, TestSupport::ZipBelow(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()),
                                           files, folder));
        return archive;
    }

    static Entry Kit(int program, std::size_t size = 247)
    {
        return {wxString::Format("Kit %03d.qvxk", program), "qvxk", program,
                TestSupport::PatternBytes(size, unsigned(program))};
    }

    TestSupport::SystemTempFolder m_folder;
    const TransmitTiming m_timing;
    Sim::CInstrument m_instrument;
    Sim::CSimulatedPort m_port{m_instrument};
    CRecordingProgress m_progress;
    Protocol::ProgDump::CInstrumentRecord m_record;
    CManager m_manager{&m_port, &m_progress, m_record, m_timing};
};

TEST_F(CManagerTest, GetsAKitBankWithThreeOccupiedSlots)
{
    for (int slot : {0, 7, 49})
        m_instrument.Slot(BankType::Kit, 2, slot) =
            Sim::Program{Sim::CInstrument::MakeProgram(247, slot).data, std::uint8_t(0x30 + slot)};
    const wxString archive = Archive("mine.qvx_kitbank");
    GetBank(Queue::kKitFiles, 2, archive);

    EXPECT_EQ("3 Kits stored in bank archive.", m_progress.status);
    EXPECT_TRUE(m_progress.Calls("error").empty());
    EXPECT_EQ("status: Getting Kit Bank...", m_progress.calls.front());
    EXPECT_EQ("begin", m_progress.calls[1]);
    EXPECT_EQ("end", m_progress.calls.back());
    EXPECT_EQ(1, m_progress.ends);

    // All 50 slots asked for in order, with the location byte of bank "C".
    const auto requests = Requests(Request::GetKit);
    ASSERT_EQ(50u, requests.size());
    for (int slot = 0; slot < 50; ++slot)
        EXPECT_EQ(std::make_pair(2, slot), requests[slot]);

    EXPECT_EQ((std::vector<wxString>{"Kit 000.qvxk", "Kit 007.qvxk", "Kit 049.qvxk"}),
              TestSupport::ArchiveEntries(archive));
    const wxString unpacked = m_folder.Path() + "/unpacked";
    ASSERT_EQ(
        0, TestSupport::UnzipInto(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()), unpacked));
    for (int slot : {0, 7, 49})
    {
        const TestSupport::ProgramFile file =
            TestSupport::ReadProgramFile(unpacked + wxString::Format("/Kit %03d.qvxk", slot));
        ASSERT_TRUE(file.ok) << slot;
        EXPECT_EQ(0x42, file.bank);
        EXPECT_EQ(slot, file.program);
        EXPECT_EQ(0x30 + slot, file.param1);
        EXPECT_EQ("qvxk", file.tag);
        EXPECT_EQ(m_instrument.Slot(BankType::Kit, 2, slot)->data, file.data);
    }
    EXPECT_TRUE(TransferFolders().empty());

    // The gauge: 0 before the first request, then after each reply and the pack.
    ASSERT_EQ(52u, m_progress.percents.size());
    const std::vector<std::pair<int, float>> expected = {
        {0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 7}, {25, 49}, {26, 50}, {50, 98}, {51, 100}};
    for (const auto& [index, percent] : expected)
        EXPECT_EQ(percent, m_progress.percents[index]) << index;
}

// Through the interface that takes a flag for the type: true for drums.
TEST_F(CManagerTest, GetsDrumBanksAndCountsWhatItStored)
{
    const struct
    {
        bool drum;
        std::vector<int> slots;
        const char* text;
    } cases[] = {
        {true, {}, "50 Drums stored in bank archive."},
        {false, {3}, "1 Kit stored in bank archive."},
        {true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "12 Drums stored in bank archive."}};
    int run = 0;
    for (const auto& c : cases)
    {
        const BankType type = c.drum ? BankType::Drum : BankType::Kit;
        Sim::CInstrument fresh;
        m_instrument = fresh;
        if (c.slots.empty())
            m_instrument.FillBank(type, 7, 100);
        for (int slot : c.slots)
            m_instrument.Slot(type, 7, slot) = Sim::CInstrument::MakeProgram(60, slot);
        const wxString archive = Archive(wxString::Format("bank%d", run++));
        GetBank(c.drum, 7, archive);
        EXPECT_EQ(c.text, m_progress.status);
        const std::vector<wxString> entries = TestSupport::ArchiveEntries(archive);
        ASSERT_EQ(c.slots.empty() ? 50u : c.slots.size(), entries.size()) << c.text;
        EXPECT_EQ(c.drum ? "Drum 000.qvxd" : "Kit 003.qvxk", entries.front());
        EXPECT_EQ(50u, Requests(c.drum ? Request::GetDrum : Request::GetKit).size());
    }
}

TEST_F(CManagerTest, AllEmptyBankWritesNoArchive)
{
    const wxString archive = Archive("empty.qvx_kitbank");
    GetBank(Queue::kKitFiles, 0, archive);
    const wxString text = "Get Bank failed: Bank does not contain any files";
    EXPECT_EQ(text, m_progress.status);
    EXPECT_EQ(std::vector<wxString>{"error: Get Bank | " + text}, m_progress.Calls("error"));
    EXPECT_FALSE(wxFileExists(archive));
    EXPECT_TRUE(TransferFolders().empty());
    EXPECT_EQ(1, m_progress.ends);
}

TEST_F(CManagerTest, SilentSlotThenBusyThenRecoveryAfterTheLateReply)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::GetKit, 5, kLate);

    m_manager.GetBank(Queue::kKitFiles, 0, Archive("first"));
    WaitForEnd();
    EXPECT_EQ("Get Bank failed: No reply from drum", m_progress.status);
    EXPECT_EQ(std::vector<wxString>{"error: Get Bank | Get Bank failed: No reply from drum"},
              m_progress.Calls("error"));
    EXPECT_EQ(6u, Requests(Request::GetKit).size());

    // The handler still waits for slot 5: the next transfer fails at once.
    m_progress.Clear();
    GetBank(Queue::kKitFiles, 0, Archive("second"));
    EXPECT_EQ("Get Bank failed: Get failed: Busy", m_progress.status);
    EXPECT_EQ(6u, Requests(Request::GetKit).size());

    // The late reply arrives with no transfer running and changes nothing.
    m_progress.Clear();
    WaitForPort();
    EXPECT_TRUE(m_progress.calls.empty());

    GetBank(Queue::kKitFiles, 0, Archive("third"));
    EXPECT_EQ("50 Kits stored in bank archive.", m_progress.status);
    EXPECT_FALSE(wxFileExists(Archive("first")));
    EXPECT_FALSE(wxFileExists(Archive("second")));
    EXPECT_EQ(50u, TestSupport::ArchiveEntries(Archive("third")).size());
}

TEST_F(CManagerTest, RefusalsEndTheTransferWithTheirStatusText)
{
    m_instrument.FillBank(BankType::Kit, 1, 247);
    const wxString archive = MakeArchive("send.qvx_kitbank", {Kit(0), Kit(1)});
    const struct
    {
        bool send;
        std::uint8_t status;
        const char* reason;
    } cases[] = {{false, 2, "Memory is protected"}, {false, 3, "Checksum error"},
                 {false, 4, "Write error"},         {false, 5, "Read error"},
                 {false, 9, "Unknown error"},       {true, 1, "File does not exist"},
                 {true, 2, "Memory is protected"},  {true, 4, "Write error"}};
    for (const auto& c : cases)
    {
        m_instrument.ClearFaults();
        FaultRule refuse;
        refuse.fault = Fault::Refuse;
        refuse.program = 1;
        refuse.status = c.status;
        m_instrument.AddFault(refuse);
        m_progress.Clear();
        if (c.send)
            SendBank(Queue::kKitFiles, archive, 1);
        else
            GetBank(Queue::kKitFiles, 1, Archive("refused"));
        const wxString operation = c.send ? "Send Bank" : "Get Bank";
        const wxString text = operation + " failed: " + c.reason;
        EXPECT_EQ(text, m_progress.status);
        EXPECT_EQ(std::vector<wxString>{"error: " + operation + " | " + text},
                  m_progress.Calls("error"));
        EXPECT_EQ("end", m_progress.calls.back());
    }
    EXPECT_FALSE(wxFileExists(Archive("refused")));
}

// Data reporting another program than the slot asked for is no answer: under
// the slot's name it would make an archive that cannot be sent back, or one
// that restores the wrong slot.
TEST_F(CManagerTest, ProgramDataForAnotherSlotFailsTheGetAndKeepsTheArchive)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    m_instrument.Slot(BankType::Kit, 0, 47).reset();
    const wxString archive = Archive("kept.qvx_kitbank");
    wxFFile(archive, "wb").Write("old", 3);
    // Another program of the bank, one outside it, an empty slot.
    for (const std::uint8_t reported : {6, 60, 47})
    {
        SCOPED_TRACE(reported);
        // The late answer a timed-out handler waits for never comes: a new one.
        Protocol::ProgDump::CInstrumentRecord connection;
        CManager manager{&m_port, &m_progress, connection, m_timing};
        FaultRule rule{Fault::OtherProgram, Request::GetKit, -1, 5};
        rule.reportedProgram = reported;
        m_instrument.AddFault(rule);
        m_progress.Clear();
        manager.GetBank(Queue::kKitFiles, 0, archive);
        WaitForEnd();
        EXPECT_EQ("Get Bank failed: No reply from drum", m_progress.status);
        EXPECT_EQ(6u, Requests(Request::GetKit).size());
        m_instrument.ClearLog();
        wxString text;
        wxFFile(archive, "rb").ReadAll(&text);
        EXPECT_EQ("old", text);
    }
}

// A program longer than a send carries could never be restored: the get
// fails at it, before its archive replaces the old one. One longer than the
// receive buffer fails the same way, not as a reply that never came.
TEST_F(CManagerTest, GetFailsAtAProgramTooLongToSendBack)
{
    const wxString tooLong = "Get Bank failed: %s 003 holds %d bytes of program data; at most "
                             "288 can be sent back";
    const struct
    {
        const Queue::BankFileType* files;
        int size;
    } rows[] = {
        {&Queue::kKitFiles, 288},
        {&Queue::kKitFiles, 289},
        {&Queue::kDrumFiles, 300},
        {&Queue::kKitFiles, 301},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.size);
        const bool drum = row.files == &Queue::kDrumFiles;
        const BankType type = drum ? BankType::Drum : BankType::Kit;
        Sim::CInstrument fresh;
        m_instrument = fresh;
        m_instrument.Slot(type, 0, 3) = Sim::CInstrument::MakeProgram(std::size_t(row.size), 3);
        m_instrument.Slot(type, 0, 5) = Sim::CInstrument::MakeProgram(100, 5);
        const wxString archive = Archive(wxString::Format("bank-%d", row.size));
        wxFFile(archive, "wb").Write("old", 3);
        m_progress.Clear();
        GetBank(*row.files, 0, archive);
        EXPECT_TRUE(TransferFolders().empty());
        if (row.size > 288)
        {
            const wxString text = wxString::Format(tooLong, row.files->word, row.size);
            EXPECT_EQ(std::vector<wxString>{"error: Get Bank | " + text},
                      m_progress.Calls("error"));
            EXPECT_EQ(4u, Requests(drum ? Request::GetDrum : Request::GetKit).size());
            wxString kept;
            wxFFile(archive, "rb").ReadAll(&kept);
            EXPECT_EQ("old", kept);
            continue;
        }
        // The longest program that goes back whole.
        EXPECT_EQ("2 Kits stored in bank archive.", m_progress.status);
        SendBank(*row.files, archive, 1);
        EXPECT_EQ("2 Kits sent to Bank B.", m_progress.status);
        EXPECT_EQ(m_instrument.Slot(type, 0, 3), m_instrument.Slot(type, 1, 3));
    }
}

TEST_F(CManagerTest, CancelDuringGetAndSend)
{
    m_instrument.FillBank(BankType::Drum, 0, 100);
    // Cancel is pressed while the third request is out.
    m_progress.cancelAtProgressCall = 4;
    GetBank(Queue::kDrumFiles, 0, Archive("cancelled"));
    EXPECT_EQ("Get Bank cancelled", m_progress.status);
    EXPECT_TRUE(m_progress.Calls("error").empty());
    EXPECT_EQ(3u, Requests(Request::GetDrum).size());
    EXPECT_FALSE(wxFileExists(Archive("cancelled")));
    EXPECT_TRUE(TransferFolders().empty());
    EXPECT_EQ(1, m_progress.ends);

    const wxString archive = MakeArchive("send", {Kit(0), Kit(1), Kit(2), Kit(3)});
    m_progress.Clear();
    m_progress.cancelAtProgressCall = 3;
    SendBank(Queue::kKitFiles, archive, 0);
    EXPECT_EQ("Send Bank cancelled", m_progress.status);
    EXPECT_EQ(2u, Requests(Request::SendKit).size());

    // Cancel while the last acknowledgement is pending still cancels.
    m_progress.Clear();
    m_progress.cancelAtProgressCall = 5;
    SendBank(Queue::kKitFiles, archive, 0);
    EXPECT_EQ("Send Bank cancelled", m_progress.status);
    EXPECT_EQ(6u, Requests(Request::SendKit).size());
    EXPECT_EQ(2, m_progress.begins - 1);
}

TEST_F(CManagerTest, CancelBeforeATimeOutIsNotCarriedIntoTheNextTransfer)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::GetKit, 0, kLate);
    m_manager.GetBank(Queue::kKitFiles, 0, Archive("a"));
    m_progress.PressCancel();
    WaitForEnd();
    EXPECT_EQ("Get Bank failed: No reply from drum", m_progress.status);

    // Once the late reply has freed the handler, the same manager and window
    // start the next transfer with no cancel pending.
    WaitForPort();
    GetBank(Queue::kKitFiles, 0, Archive("b"));
    EXPECT_EQ("50 Kits stored in bank archive.", m_progress.status);
}

TEST_F(CManagerTest, SendsAnArchiveIntoTheChosenBank)
{
    // A kit file of 248 bytes is sent as 247; its neighbours whole.
    const wxString kits = MakeArchive("kits", {Kit(3, 248), Kit(10, 249)});
    // Through the interface that takes a flag for the type: false for kits.
    SendBank(false, kits, 2);
    EXPECT_EQ("2 Kits sent to Bank C.", m_progress.status);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 3}, {2, 10}}), Requests(Request::SendKit));
    const ByteVector stored3 = TestSupport::PatternBytes(248, 3);
    EXPECT_EQ(Sim::Bytes(stored3.begin(), stored3.end() - 1),
              m_instrument.Slot(BankType::Kit, 2, 3)->data);
    EXPECT_EQ(0x13, m_instrument.Slot(BankType::Kit, 2, 3)->extra);
    EXPECT_EQ(249u, m_instrument.Slot(BankType::Kit, 2, 10)->data.size());
    EXPECT_TRUE(TransferFolders().empty());

    // The largest program a request carries, as a get stores it, goes too.
    const ByteVector largest = TestSupport::PatternBytes(288, 6);
    const wxString drums =
        MakeArchive("drums", {{"Drum 005.qvxd", "qvxd", 5, TestSupport::PatternBytes(248, 5)},
                              {"Drum 006.qvxd", "qvxd", 6, largest}});
    SendBank(true, drums, 2);
    EXPECT_EQ("2 Drums sent to Bank U3.", m_progress.status);
    EXPECT_EQ(248u, m_instrument.Slot(BankType::Drum, 2, 5)->data.size());
    ASSERT_TRUE(m_instrument.Slot(BankType::Drum, 2, 6).has_value());
    EXPECT_EQ(Sim::Bytes(largest.begin(), largest.end()),
              m_instrument.Slot(BankType::Drum, 2, 6)->data);
    EXPECT_EQ(2, m_progress.ends);
    EXPECT_TRUE(m_progress.Calls("error").empty());
}

TEST_F(CManagerTest, AWholeBankGoesBackAsItCame)
{
    m_instrument.FillBank(BankType::Kit, 0, 247, 9);
    const wxString archive = Archive("whole.qvx_kitbank");
    GetBank(Queue::kKitFiles, 0, archive);
    ASSERT_EQ("50 Kits stored in bank archive.", m_progress.status);
    m_progress.Clear();
    SendBank(Queue::kKitFiles, archive, 5);
    EXPECT_EQ("50 Kits sent to Bank F.", m_progress.status);
    // The gauge divides in single precision: 29 of 50 shows 57, not 58.
    ASSERT_EQ(51u, m_progress.percents.size());
    EXPECT_EQ(1.0f, m_progress.percents[1]);
    EXPECT_EQ(50.0f, m_progress.percents[25]);
    EXPECT_EQ(57.0f, m_progress.percents[29]);
    EXPECT_EQ(100.0f, m_progress.percents[50]);
    for (int slot = 0; slot < 50; ++slot)
        EXPECT_EQ(m_instrument.Slot(BankType::Kit, 0, slot),
                  m_instrument.Slot(BankType::Kit, 5, slot))
            << slot;
}

// A bank zipped on another system carries that system's hidden files: more
// entries than a bank holds, and larger than a program file may be. They are
// left out, and the programs go whole.
TEST_F(CManagerTest, HiddenFilesOfABankZippedElsewhereAreLeftOut)
{
    std::vector<Entry> kits;
    for (int program = 0; program < 50; ++program)
        kits.push_back(Kit(program));
    const wxString archive = MakeArchive("elsewhere", kits);
    const wxString folder = m_folder.Path() + "/make-elsewhere";
    TestSupport::WriteBytes(folder + "/.DS_Store", std::vector<unsigned char>(6 * 1024, 1));
    ASSERT_TRUE(wxMkdir(folder + "/__MACOSX"));
    TestSupport::WriteBytes(folder + "/__MACOSX/._Kit 000.qvxk", std::vector<unsigned char>(82, 2));
    ASSERT_EQ(0, TestSupport::ZipBelow(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()),
                                       FilesIn(folder), folder));
    ASSERT_EQ(52u, TestSupport::ArchiveEntries(archive).size());

    SendBank(false, archive, 3);
    EXPECT_EQ("50 Kits sent to Bank D.", m_progress.status);
    EXPECT_EQ(50u, Requests(Request::SendKit).size());
    EXPECT_TRUE(m_progress.Calls("error").empty());
}

// A bank type is its row: one that differs from the kit row in its word, tag
// and bank names gets and sends a bank in its own words and files, through
// the steps it names, and refuses the program files of every known type.
TEST_F(CManagerTest, EverythingOfATypeComesFromItsRow)
{
    Queue::BankFileType pads = Queue::kKitFiles;
    pads.word = "Pad";
    pads.programExtension = "qvxp";
    pads.bankNames = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
    for (int slot : {4, 9})
        m_instrument.Slot(BankType::Kit, 1, slot) = Sim::CInstrument::MakeProgram(100, slot);
    const wxString archive = Archive("pads");
    GetBank(pads, 1, archive);
    EXPECT_EQ("status: Getting Pad Bank...", m_progress.calls.front());
    EXPECT_EQ("2 Pads stored in bank archive.", m_progress.status);
    EXPECT_EQ((std::vector<wxString>{"Pad 004.qvxp", "Pad 009.qvxp"}),
              TestSupport::ArchiveEntries(archive));

    m_progress.Clear();
    SendBank(pads, archive, 2);
    EXPECT_EQ("status: Sending Pad Bank...", m_progress.calls.front());
    EXPECT_EQ("2 Pads sent to Bank P3.", m_progress.status);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 4}, {2, 9}}), Requests(Request::SendKit));
    EXPECT_EQ(m_instrument.Slot(BankType::Kit, 1, 9), m_instrument.Slot(BankType::Kit, 2, 9));

    const Entry drum{"Drum 005.qvxd", "qvxd", 5, TestSupport::PatternBytes(100, 5)};
    const struct
    {
        Entry foreign;
        const char* text;
    } cases[] = {{Kit(5), "File Kit 005.qvxk holds a Kit program, not a Pad program"},
                 {drum, "File Drum 005.qvxd holds a Drum program, not a Pad program"}};
    for (const auto& c : cases)
    {
        m_progress.Clear();
        SendBank(pads, MakeArchive("pads-" + c.foreign.tag, {c.foreign}), 2);
        EXPECT_EQ("There was a problem with the bank archive:\n\n" + wxString(c.text),
                  m_progress.status);
    }
    EXPECT_EQ(2u, Requests(Request::SendKit).size());
    EXPECT_TRUE(Requests(Request::SendDrum).empty());
}

// The requests keep the program's own pause.
class CManagerPacedTest : public CManagerTest
{
protected:
    CManagerPacedTest()
        : CManagerTest({TransmitTiming::kPause, std::chrono::milliseconds(kReplyTimeout)})
    {
    }
};

// An answer sent twice must not shift every later answer by one slot. The
// requests keep the program's own pause unless a row says otherwise: an
// answer repeated at once arrives during it, before the next request leaves.
// A repeated acknowledgement is told by the slot it names, once the
// instrument's acknowledgements have named their own slots; an instrument
// whose acknowledgements name no slot gets its bank as before.
TEST_F(CManagerPacedTest, RepeatedAnswerShiftsNoSlot)
{
    BankCounts counts;
    counts.programsPerKitBank = counts.programsPerDrumBank = 10;
    const TestSupport::CScopedBankCounts fewer(counts);
    const struct
    {
        const Queue::BankFileType* files;
        Sim::Pacing pacing;
        int copyDelay; // after the first answer
        bool paced = true;
        std::vector<int> empty{};
        int twice = 7;       // -1: no answer comes twice
        int ackProgram = -1; // what every acknowledgement names; -1: its slot
    } cases[] = {
        {&Queue::kKitFiles, Sim::Pacing::Instant, 0},
        {&Queue::kKitFiles, Sim::Pacing::Instant, 150},
        {&Queue::kKitFiles, Sim::Pacing::WireRate, 0},
        {&Queue::kKitFiles, Sim::Pacing::WireRate, 150},
        {&Queue::kDrumFiles, Sim::Pacing::Instant, 0},
        {&Queue::kDrumFiles, Sim::Pacing::Instant, 150},
        {&Queue::kDrumFiles, Sim::Pacing::WireRate, 0},
        {&Queue::kDrumFiles, Sim::Pacing::WireRate, 150},
        // The second empty slot's acknowledgement, repeated while the next
        // slot's program is on the wire.
        {&Queue::kKitFiles, Sim::Pacing::WireRate, 40, false, {4, 5}, 5},
        {&Queue::kKitFiles, Sim::Pacing::Instant, 0, false, {0, 3}, -1, 0},
    };
    for (const auto& c : cases)
    {
        const bool drum = c.files == &Queue::kDrumFiles;
        const wxString label =
            wxString::Format("%s, %s, copy of %d after %d ms, %zu empty", drum ? "drum" : "kit",
                             c.pacing == Sim::Pacing::Instant ? "at once" : "wire speed", c.twice,
                             c.copyDelay, c.empty.size());
        SCOPED_TRACE(label.utf8_string());
        const BankType type = drum ? BankType::Drum : BankType::Kit;
        m_instrument.ClearFaults();
        m_instrument.SetPacing(c.pacing);
        if (c.ackProgram >= 0)
            m_instrument.SetAcknowledgedProgram(std::uint8_t(c.ackProgram));
        m_instrument.FillBank(type, 1, drum ? 288 : 247, c.copyDelay + 1);
        for (int slot : c.empty)
            m_instrument.Slot(type, 1, slot).reset();
        if (c.twice >= 0)
            AddFault(Fault::Twice, drum ? Request::GetDrum : Request::GetKit, c.twice, c.copyDelay);
        m_progress.Clear();
        const wxString archive = Archive(wxString::Format(
            "repeat-%d-%d-%d-%zu.zip", drum, int(c.pacing), c.copyDelay, c.empty.size()));
        // A new connection: nothing learned from the rows before.
        Protocol::ProgDump::CInstrumentRecord connection;
        CManager manager{
            &m_port, &m_progress, connection,
            c.paced ? m_timing
                    : TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout))};
        manager.GetBank(*c.files, 1, archive);
        WaitForEnd();
        WaitForPort(); // a copy still on its way reaches no transfer

        const int stored = 10 - int(c.empty.size());
        EXPECT_EQ(wxString::Format("%d %ss stored in bank archive.", stored, drum ? "Drum" : "Kit"),
                  m_progress.status);
        const wxString unpacked = archive + "-unpacked";
        ASSERT_EQ(0, TestSupport::UnzipInto(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()),
                                            unpacked));
        EXPECT_EQ(std::size_t(stored), FilesIn(unpacked).size());
        for (int slot = 0; slot < 10; ++slot)
        {
            if (!m_instrument.Slot(type, 1, slot))
                continue;
            const TestSupport::ProgramFile file = TestSupport::ReadProgramFile(
                unpacked + wxString::Format(drum ? "/Drum %03d.qvxd" : "/Kit %03d.qvxk", slot));
            ASSERT_TRUE(file.ok) << slot;
            EXPECT_EQ(slot, file.program);
            EXPECT_EQ(m_instrument.Slot(type, 1, slot)->data, file.data) << slot;
        }
        m_instrument.SetAcknowledgedProgram(std::nullopt);
    }
}

// A repeated acknowledgement must not stand in for a refusal. Caught: a copy
// that arrives before the next program leaves (at once, or during the pause
// before it), and, once the instrument's acknowledgements have named two
// slots of their own, a copy that names another slot than the program it
// would answer. Not caught: a repeat of the connection's first
// acknowledgement arriving after the next program has left and before its
// own answer; it is taken for that answer, and the real one, received during
// the next pause, is ignored. An instrument whose acknowledgements name no
// slot sends its bank as before.
TEST_F(CManagerPacedTest, RepeatedAcknowledgementHidesNoRefusal)
{
    const std::vector<Entry> kits = {Kit(0), Kit(1), Kit(2), Kit(3)};
    const wxString archive = MakeArchive("four", kits);
    const struct
    {
        Sim::Pacing pacing;
        int copyDelay;
        bool paced = true;
        int twice = 0;   // -1: no answer comes twice
        int refused = 3; // -1: none
        std::uint8_t status = Sim::CInstrument::kStatusProtected;
        const char* text = "Send Bank failed: Memory is protected";
        int ackProgram = -1; // what every acknowledgement names; -1: its slot
    } cases[] = {
        {Sim::Pacing::Instant, 0},
        {Sim::Pacing::Instant, 150},
        {Sim::Pacing::WireRate, 0},
        {Sim::Pacing::WireRate, 150},
        {Sim::Pacing::WireRate, 150, true, 1, 2, Sim::CInstrument::kStatusWriteError,
         "Send Bank failed: Write error"},
        {Sim::Pacing::Instant, 0, false, -1, -1, 0, "4 Kits sent to Bank E.", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.pacing) << ", copy of " << c.twice << " after "
                                        << c.copyDelay << ", " << c.refused << " refused");
        for (int slot = 0; slot < 4; ++slot)
            m_instrument.Slot(BankType::Kit, 4, slot).reset();
        m_instrument.ClearFaults();
        m_instrument.SetPacing(c.pacing);
        // Where an instrument puts the bank plays no part.
        m_instrument.SetAnswerLocation(0x00);
        if (c.ackProgram >= 0)
            m_instrument.SetAcknowledgedProgram(std::uint8_t(c.ackProgram));
        if (c.twice >= 0)
            AddFault(Fault::Twice, Request::SendKit, c.twice, c.copyDelay);
        if (c.refused >= 0)
        {
            FaultRule refuse{Fault::Refuse, Request::SendKit, -1, c.refused};
            refuse.status = c.status;
            m_instrument.AddFault(refuse);
        }
        m_progress.Clear();
        // A new connection: nothing learned from the rows before.
        Protocol::ProgDump::CInstrumentRecord connection;
        CManager manager{
            &m_port, &m_progress, connection,
            c.paced ? m_timing
                    : TestSupport::UnpacedTiming(std::chrono::milliseconds(kReplyTimeout))};
        manager.SendBank(Queue::kKitFiles, archive, 4);
        WaitForEnd();
        WaitForPort();

        EXPECT_EQ(c.text, m_progress.status);
        const int sent = c.refused >= 0 ? c.refused : 4;
        for (int slot = 0; slot < 4; ++slot)
        {
            ASSERT_EQ(slot < sent, m_instrument.Slot(BankType::Kit, 4, slot).has_value()) << slot;
            if (slot < sent)
            {
                EXPECT_EQ(Sim::Bytes(kits[slot].data.begin(), kits[slot].data.end()),
                          m_instrument.Slot(BankType::Kit, 4, slot)->data)
                    << slot;
            }
        }
        m_instrument.SetAcknowledgedProgram(std::nullopt);
    }
    m_instrument.SetAnswerLocation(std::nullopt);
}

// A request that timed out may still be answered after Test, which deletes
// the engine with its handler: the connection's record keeps it owed, and
// its late answer, arriving after the next transfer's request has left, is
// never taken for another request's. An instrument that simply missed a
// request gets its bank across after a wait for each held answer.
TEST_F(CManagerPacedTest, LateAnswerFromBeforeTestIsNoAnswerToAnotherRequest)
{
    BankCounts counts;
    counts.programsPerKitBank = 10;
    const TestSupport::CScopedBankCounts fewer(counts);
    std::vector<Entry> kits;
    for (int slot = 0; slot < 10; ++slot)
        kits.push_back(Kit(slot));
    const wxString tenKits = MakeArchive("ten", kits);
    const wxString twoKits = MakeArchive("two", {Kit(0), Kit(1)});
    // Long enough that a loaded machine keeps every answer in its turn.
    constexpr int kPatient = 600;
    const auto fault = [](Fault kind, Request on, int slot, int delay = 0,
                          std::uint8_t status = Sim::CInstrument::kStatusProtected)
    {
        FaultRule rule{kind, on, -1, slot};
        rule.delayMilliseconds = delay;
        rule.status = status;
        return rule;
    };
    // One transfer, after Test when it is not the first. `copies` copies of
    // the first transfer's unanswered request's answer arrive after its
    // first request has left.
    struct Step
    {
        int bank;
        const wxString* archive; // none for a get
        std::vector<FaultRule> faults;
        int copies;
        const char* text;
    };
    // Bank A's Kit 009 sent and never answered in time.
    const Step missedKit9{0,
                          &tenKits,
                          {fault(Fault::Silent, Request::SendKit, 9)},
                          0,
                          "Send Bank failed: No reply from drum"};
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        int ackProgram = -1; // what every acknowledgement names; -1: its slot
        int empty = -1;      // an empty slot of bank A
    } rows[] = {
        {"the same get again, Kit 000 empty",
         {{0,
           nullptr,
           {fault(Fault::Silent, Request::GetKit, 0)},
           0,
           "Get Bank failed: No reply from drum"},
          {0,
           nullptr,
           {fault(Fault::Late, Request::GetKit, 0, kPatient * 2 / 5),
            fault(Fault::Late, Request::GetKit, 1, kPatient * 3 / 10)},
           1,
           "9 Kits stored in bank archive."}},
         -1,
         0},
        {"the same send again, Kit 001 refused",
         {{0,
           &twoKits,
           {fault(Fault::Silent, Request::SendKit, 0)},
           0,
           "Send Bank failed: No reply from drum"},
          {0,
           &twoKits,
           {fault(Fault::Late, Request::SendKit, 0, kPatient * 2 / 5),
            fault(Fault::Refuse, Request::SendKit, 1)},
           1,
           "Send Bank failed: Memory is protected"}}},
        {"acknowledgements naming program 0",
         {missedKit9,
          {1,
           &twoKits,
           {fault(Fault::Late, Request::SendKit, 0, kPatient / 2),
            fault(Fault::Silent, Request::SendKit, 1)},
           1,
           "Send Bank failed: No reply from drum"}},
         0},
        {"the late answer twice",
         {missedKit9,
          {1,
           &twoKits,
           {fault(Fault::Silent, Request::SendKit, 0)},
           2,
           "Send Bank failed: No reply from drum"}}},
        {"two time-outs",
         {missedKit9,
          {1,
           &twoKits,
           {fault(Fault::Silent, Request::SendKit, 0)},
           0,
           "Send Bank failed: No reply from drum"},
          {2,
           &twoKits,
           {fault(Fault::Silent, Request::SendKit, 0)},
           1,
           "Send Bank failed: No reply from drum"}}},
        {"a send that missed one request",
         {{0,
           &tenKits,
           {fault(Fault::Silent, Request::SendKit, 0)},
           0,
           "Send Bank failed: No reply from drum"},
          {0, &tenKits, {}, 0, "10 Kits sent to Bank A."}}},
        {"a get that missed one request",
         {{0,
           nullptr,
           {fault(Fault::Silent, Request::GetKit, 0)},
           0,
           "Get Bank failed: No reply from drum"},
          {0, nullptr, {}, 0, "10 Kits stored in bank archive."}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_instrument = Sim::CInstrument();
        m_instrument.FillBank(BankType::Kit, 0, 247, 3);
        if (row.empty >= 0)
            m_instrument.Slot(BankType::Kit, 0, row.empty).reset();
        if (row.ackProgram >= 0)
            m_instrument.SetAcknowledgedProgram(std::uint8_t(row.ackProgram));
        Protocol::ProgDump::CInstrumentRecord connection;
        Sim::Bytes late;
        for (const Step& step : row.steps)
        {
            const std::size_t number = std::size_t(&step - row.steps.data());
            SCOPED_TRACE(number);
            m_instrument.ClearFaults();
            for (const FaultRule& rule : step.faults)
                m_instrument.AddFault(rule);
            m_progress.Clear();
            CManager manager{&m_port,
                             &m_progress,
                             connection,
                             {TransmitTiming::kPause, std::chrono::milliseconds(kPatient)}};
            const wxString archive = Archive(
                wxString::Format("late-%zu-%zu.qvx_kitbank", std::size_t(&row - rows), number));
            if (step.archive)
                manager.SendBank(Queue::kKitFiles, *step.archive, step.bank);
            else
                manager.GetBank(Queue::kKitFiles, step.bank, archive);
            for (int copy = 0; copy < step.copies; ++copy)
                m_port.Inject(late);
            WaitForEnd();
            WaitForPort();
            EXPECT_EQ(step.text, m_progress.status);
            if (number == 0)
            {
                const Sim::Bytes request = m_instrument.Log().back().bytes; // the log grows
                late = m_instrument.Receive(request).front().frame;
            }
            if (step.archive || m_progress.status.Contains("failed"))
                continue;
            // Every program where it belongs.
            const wxString unpacked = archive + "-unpacked";
            ASSERT_EQ(0, TestSupport::UnzipInto(
                             Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()), unpacked));
            for (int slot = 0; slot < 10; ++slot)
            {
                const auto& program = m_instrument.Slot(BankType::Kit, step.bank, slot);
                const TestSupport::ProgramFile file = TestSupport::ReadProgramFile(
                    unpacked + wxString::Format("/Kit %03d.qvxk", slot));
                ASSERT_EQ(program.has_value(), file.ok) << slot;
                if (program)
                {
                    EXPECT_EQ(program->data, file.data) << slot;
                }
            }
        }
        m_instrument.SetAcknowledgedProgram(std::nullopt);
    }
}

// A copy of a program from the first bank got in one connection, arriving
// while the same slot of the second bank is awaited, is no answer once
// program data has named the locations of two banks in a row: the second
// bank's own program is stored. An instrument that leaves the location byte
// fixed gets both banks whole.
TEST_F(CManagerPacedTest, ProgramFromAnotherBankIsNoAnswer)
{
    BankCounts counts;
    counts.programsPerKitBank = 10;
    const TestSupport::CScopedBankCounts fewer(counts);
    for (const bool fixed : {false, true})
    {
        SCOPED_TRACE(fixed ? "fixed location" : "location named");
        Sim::CInstrument fresh;
        m_instrument = fresh;
        m_instrument.SetPacing(Sim::Pacing::WireRate);
        m_instrument.FillBank(BankType::Kit, 0, 247, 1);
        m_instrument.FillBank(BankType::Kit, 1, 247, 2);
        if (fixed)
            m_instrument.SetAnswerLocation(0x00);
        // At wire rate a program takes some 80 ms to come: the slow answer
        // must stay well inside the time-out however loaded the machine.
        const TransmitTiming patient{TransmitTiming::kPause, std::chrono::milliseconds(2000)};
        Protocol::ProgDump::CInstrumentRecord connection;
        CManager manager{&m_port, &m_progress, connection, patient};
        const wxString first = Archive(wxString::Format("first-%d", fixed));
        manager.GetBank(Queue::kKitFiles, 0, first);
        WaitForEnd();
        ASSERT_EQ("10 Kits stored in bank archive.", m_progress.status);
        const Sim::Bytes query = m_instrument.Log()[5].bytes; // the log grows
        const Sim::Bytes copy = m_instrument.Receive(query).front().frame;

        // Bank B's Kit 005 is slow; the copy of bank A's comes first.
        AddFault(Fault::Late, Request::GetKit, 5, 300);
        m_instrument.ClearLog();
        const wxString second = Archive(wxString::Format("second-%d", fixed));
        manager.GetBank(Queue::kKitFiles, 1, second);
        ASSERT_TRUE(
            TestSupport::RunEventLoopUntil([&] { return Requests(Request::GetKit).size() == 6; }));
        if (!fixed)
            m_port.Inject(copy);
        WaitForEnd();
        WaitForPort();
        EXPECT_EQ("10 Kits stored in bank archive.", m_progress.status);
        const wxString unpacked = second + "-unpacked";
        ASSERT_EQ(0, TestSupport::UnzipInto(Tamlo::Zip::CZip(second, &Queue::CDummy::Instance()),
                                            unpacked));
        const TestSupport::ProgramFile file =
            TestSupport::ReadProgramFile(unpacked + "/Kit 005.qvxk");
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(fixed ? 0x00 : 0x41, file.bank);
        EXPECT_EQ(m_instrument.Slot(BankType::Kit, 1, 5)->data, file.data);
    }
}

TEST_F(CManagerTest, ArchiveChecksBeforeASend)
{
    std::vector<Entry> tooMany;
    for (int program = 0; program < 50; ++program)
        tooMany.push_back(Kit(program));
    tooMany.push_back(Kit(0));
    tooMany.back().name = "Extra.qvxk";
    Entry renamed = Kit(7);
    renamed.name = "Other.qvxk";
    Entry damaged = Kit(4);
    damaged.name = "Kit 004 broken.qvxk";
    Entry longOne = Kit(9, 289);

    const wxString junk = Archive("junk");
    wxFFile(junk, "wb").Write("not an archive", 14);
    const wxString foldersOnly = Archive("folders");
    {
        wxFFileOutputStream out(foldersOnly);
        wxZipOutputStream zip(out);
        zip.PutNextDirEntry("sub");
    }
    // Two entries of one name: unpacked, the second would replace the first.
    const wxString sameName = Archive("samename");
    {
        MakeArchive("samename-files", {Kit(1)});
        const wxString folder = m_folder.Path() + "/make-samename-files";
        wxArrayString files;
        files.Add(folder + "/Kit 001.qvxk");
        files.Add(folder + "/Kit 001.qvxk");
        ASSERT_EQ(0, TestSupport::ZipBelow(Tamlo::Zip::CZip(sameName, &Queue::CDummy::Instance()),
                                           files, folder));
    }
    const wxString problem = "There was a problem with the bank archive:\n\n";
    const struct
    {
        wxString archive;
        wxString text;
    } cases[] = {
        {MakeArchive("toomany", tooMany), "Bank archive contains too many files (51, max is 50)"},
        {MakeArchive("twice", {Kit(1), Kit(7), renamed}),
         problem + "Several programs want program destination 8"},
        {MakeArchive("fifty", {Kit(1), Kit(50)}),
         problem + "Program meta data is invalid (entry 50 >= 50)"},
        {MakeArchive("unset", {Kit(-1)}),
         problem + "Program meta data is invalid (entry -1 >= 50)"},
        {MakeArchive("long", {Kit(2), longOne}),
         problem + "File Kit 009.qvxk holds too much program data (289 bytes, max is 288)"},
        {MakeArchive("damaged", {Kit(1), damaged}),
         "Unable to open file " + CTempDir::PrivateFolder() + "/.bank_in_progress-" +
             wxString('?', 6) + "/Kit 004 broken.qvxk: Checksum error (File seems broken)"},
        {junk, "Bank archive seems corrupt"},
        {foldersOnly, "Bank archive seems corrupt"},
        {sameName, "Bank archive seems corrupt"},
        {Archive("missing"), "Bank archive seems corrupt"},
    };
    for (const auto& c : cases)
    {
        if (c.archive.Contains("damaged"))
        {
            // Damage the file inside the archive: unpack, flip a byte, repack.
            const wxString folder = m_folder.Path() + "/make-damaged";
            TestSupport::DamageProgramFile(folder + "/Kit 004 broken.qvxk");
            wxArrayString files = FilesIn(folder);
            ASSERT_EQ(0,
                      TestSupport::ZipBelow(Tamlo::Zip::CZip(c.archive, &Queue::CDummy::Instance()),
                                            files, folder));
        }
        m_progress.Clear();
        // Nothing unpacked stays, not even while the box is open.
        std::vector<wxString> foldersDuringBox{"not asked"};
        m_progress.whileMessageOpen = [&] { foldersDuringBox = TransferFolders(); };
        m_manager.SendBank(Queue::kKitFiles, c.archive, 0);
        // A file's path holds the name of the transfer's own folder.
        EXPECT_TRUE(m_progress.status.Matches(c.text)) << m_progress.status;
        const wxString text = m_progress.status;
        EXPECT_EQ((std::vector<wxString>{"status: Sending Kit Bank...", "status: " + text,
                                         "error: Send Bank | " + text}),
                  m_progress.calls);
        EXPECT_TRUE(foldersDuringBox.empty()) << c.text;
        EXPECT_TRUE(TransferFolders().empty()) << c.text;
    }
    EXPECT_EQ(0, m_progress.begins);
    EXPECT_TRUE(Requests(Request::SendKit).empty());
}

// Replies that arrive while the error box of a failed transfer is open reach
// no queue: nothing is written, nothing more is sent, the ending runs once.
TEST_F(CManagerTest, LateRepliesWhileTheErrorBoxIsOpenChangeNothing)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::Any, 3, kLate);

    bool folderDuringBox = false;
    wxArrayString filesDuringBox;
    std::size_t requestsDuringBox = 0;
    m_progress.whileMessageOpen = [&]
    {
        const std::size_t requestsBefore = m_instrument.Log().size();
        WaitForPort();
        const std::vector<wxString> folders = TransferFolders();
        folderDuringBox = folders.size() == 1;
        filesDuringBox = folderDuringBox ? FilesIn(folders.front()) : wxArrayString();
        requestsDuringBox = m_instrument.Log().size() - requestsBefore;
    };

    GetBank(Queue::kKitFiles, 0, Archive("get"));
    EXPECT_TRUE(folderDuringBox);
    EXPECT_EQ((std::vector<wxString>{"Kit 000.qvxk", "Kit 001.qvxk", "Kit 002.qvxk"}),
              Names(filesDuringBox));
    EXPECT_EQ(0u, requestsDuringBox);
    const std::vector<wxString> ending(m_progress.calls.end() - 3, m_progress.calls.end());
    EXPECT_EQ(
        (std::vector<wxString>{"status: Get Bank failed: No reply from drum",
                               "error: Get Bank | Get Bank failed: No reply from drum", "end"}),
        ending);
    EXPECT_EQ(1, m_progress.ends);
    EXPECT_TRUE(TransferFolders().empty());

    // The same for a send: the late acknowledgement sends no next program.
    m_instrument.ClearFaults();
    AddFault(Fault::Late, Request::SendKit, 3, kLate);
    m_instrument.ClearLog();
    SendBank(Queue::kKitFiles, MakeArchive("send", {Kit(1), Kit(3), Kit(4)}), 0);
    EXPECT_EQ("Send Bank failed: No reply from drum", m_progress.status);
    EXPECT_EQ(0u, requestsDuringBox);
    EXPECT_EQ(2u, Requests(Request::SendKit).size());
    EXPECT_EQ(2, m_progress.ends);
}

// An archive refused before the send shows its box with no transfer running;
// a late answer to an earlier request arriving meanwhile must not start the
// programs queued before the refusal.
TEST_F(CManagerTest, LateReplyWhileAnArchiveIsRefusedSendsNothing)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::GetKit, 0, kLate);
    GetBank(Queue::kKitFiles, 0, Archive("get"));
    ASSERT_EQ("Get Bank failed: No reply from drum", m_progress.status);

    Entry renamed = Kit(7);
    renamed.name = "Other.qvxk";
    const wxString archive = MakeArchive("twice", {Kit(1), Kit(7), renamed});
    m_progress.Clear();
    m_progress.whileMessageOpen = [this]
    {
        WaitForPort();
        TestSupport::RunEventLoopFor(2 * kReplyTimeout);
    };
    m_manager.SendBank(Queue::kKitFiles, archive, 0);
    const wxString text =
        "There was a problem with the bank archive:\n\nSeveral programs want program destination 8";
    EXPECT_EQ((std::vector<wxString>{"status: Sending Kit Bank...", "status: " + text,
                                     "error: Send Bank | " + text}),
              m_progress.calls);
    EXPECT_TRUE(Requests(Request::SendKit).empty());
    EXPECT_EQ(m_progress.begins, m_progress.ends);
}

// Closing the main window while the error box of a failed transfer is open
// deletes the manager inside the box's event loop.
TEST_F(CManagerTest, DestroyedWhileItsErrorBoxIsOpen)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    // The box opens from the time-out, or from the refusal as it is received.
    const struct
    {
        Fault fault;
        const char* text;
    } cases[] = {{Fault::Silent, "Get Bank failed: No reply from drum"},
                 {Fault::Refuse, "Get Bank failed: Memory is protected"}};
    for (const auto& c : cases)
    {
        m_instrument.ClearFaults();
        AddFault(c.fault, Request::Any, 2);
        CRecordingProgress progress;
        Protocol::ProgDump::CInstrumentRecord connection;
        auto manager = std::make_unique<CManager>(&m_port, &progress, connection, m_timing);
        progress.whileMessageOpen = [&]
        {
            EXPECT_EQ(1u, TransferFolders().size());
            manager.reset();
        };
        manager->GetBank(Queue::kKitFiles, 0, Archive("gone"));
        ASSERT_TRUE(TestSupport::RunEventLoopUntil([&] { return !manager; }));
        EXPECT_EQ(c.text, progress.status);
        EXPECT_TRUE(TransferFolders().empty());
        EXPECT_EQ(0, progress.ends);
    }
}

TEST_F(CManagerTest, BankOutsideTheInstrumentIsRefused)
{
    BankCounts::Current().kitBanks = 4;
    const wxString archive = MakeArchive("one", {Kit(1)});
    const struct
    {
        bool send;
        const Queue::BankFileType* files;
        int bank;
    } cases[] = {{false, &Queue::kKitFiles, 4},  {false, &Queue::kKitFiles, -1},
                 {false, &Queue::kDrumFiles, 8}, {true, &Queue::kKitFiles, 4},
                 {true, &Queue::kDrumFiles, 8},  {true, &Queue::kDrumFiles, -2}};
    for (const auto& c : cases)
    {
        m_progress.Clear();
        if (c.send)
            m_manager.SendBank(*c.files, archive, c.bank);
        else
            m_manager.GetBank(*c.files, c.bank, Archive("none"));
        const wxString operation = c.send ? "Send Bank" : "Get Bank";
        const wxString text = operation + " failed: Unknown bank";
        EXPECT_EQ((std::vector<wxString>{"status: " + text, "error: " + operation + " | " + text}),
                  m_progress.calls);
    }
    EXPECT_EQ(0, m_progress.begins);
    EXPECT_TRUE(m_instrument.Log().empty());
}

TEST_F(CManagerTest, LeftOverFolderThatCannotBeClearedDoesNotStopATransfer)
{
    const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash";
    ASSERT_TRUE(wxFileName::Mkdir(crashed, 0700, wxPATH_MKDIR_FULL));
    const wxString stale = crashed + "/Kit 011.qvxk";
    ASSERT_TRUE(TestSupport::WriteProgramFile(stale, "qvxk", 0x40, 11, 0, ByteVector(247, 1)));
    const TestSupport::UndeletableFile stuck(stale);
    if (!stuck.Active())
        GTEST_SKIP() << "no way to keep a file from being removed here";
    m_instrument.Slot(BankType::Kit, 0, 1) = Sim::CInstrument::MakeProgram(247, 1);
    // The transfer packs only its own programs; the left-over waits for a
    // later start that can clear it, and is named after the transfer's own
    // last text, which stays in sight.
    GetBank(Queue::kKitFiles, 0, Archive("fresh"));
    EXPECT_EQ("1 Kit stored in bank archive. Could not remove the left-over working folder " +
                  crashed + ": " + wxSysErrorMsgStr(stuck.Error()),
              m_progress.status);
    EXPECT_EQ("status: Getting Kit Bank...", m_progress.calls.front());
    EXPECT_EQ(std::vector<wxString>{"Kit 001.qvxk"}, TestSupport::ArchiveEntries(Archive("fresh")));
    EXPECT_EQ(std::vector<wxString>{crashed}, TransferFolders());
}

// A working folder that cannot be removed, left by a crashed run or by the
// transfer itself, here for a folder in it that may not be opened, is named
// with the reason after the transfer's last text, once in a run: in the
// status line, and in the box of a failure on a line of its own. The
// transfers go on.
TEST_F(CManagerTest, WorkingFolderThatCannotBeRemovedIsNamedOnceARun)
{
    m_instrument.Slot(BankType::Kit, 0, 1) = Sim::CInstrument::MakeProgram(247, 1);
    const ByteVector sound = TestSupport::ReadBytes(MakeArchive("one", {Kit(1)}));
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const auto closedIn = [](const wxString& working)
            {
                EXPECT_TRUE(wxMkdir(working + "/closed"));
                EXPECT_EQ(0, chmod((working + "/closed").fn_str(), 0));
            };
            const auto named = [](const wxString& working)
            {
                return "Could not remove the left-over working folder " + working + ": " +
                       wxSysErrorMsgStr(EACCES);
            };
            const wxString crashed = CTempDir::PrivateFolder() + "/.bank_in_progress-crash";
            const wxString before = CTempDir::PrivateFolder() + "/.bank_in_progress-crash2";
            // The folder of the running transfer, beside those that stay.
            std::vector<wxString> staying = {crashed, before};
            const auto running = [&]
            {
                std::vector<wxString> folders = TransferFolders();
                folders.erase(std::remove_if(folders.begin(), folders.end(),
                                             [&](const wxString& found) {
                                                 return std::find(staying.begin(), staying.end(),
                                                                  found) != staying.end();
                                             }),
                              folders.end());
                return folders.size() == 1 ? folders.front() : wxString();
            };
            ASSERT_TRUE(wxMkdir(crashed));
            closedIn(crashed);
            const wxString stored = "1 Kit stored in bank archive.";
            for (const bool first : {true, false})
            {
                m_progress.Clear();
                GetBank(Queue::kKitFiles, 0, folder + (first ? "/first" : "/second"));
                EXPECT_EQ("status: Getting Kit Bank...", m_progress.calls.front());
                EXPECT_EQ(first ? stored + " " + named(crashed) : stored, m_progress.status);
                EXPECT_TRUE(m_progress.Calls("error").empty());
            }

            // The send's own folder stays: told at its end, and by no start.
            const wxString archive = folder + "/one.qvx_kitbank";
            TestSupport::WriteBytes(archive, sound);
            // The running transfer's folder gets a folder that may not be
            // opened, at the report given.
            wxString own;
            const auto closeRunningAt = [&](const wxString& when)
            {
                m_progress.onCall = [&, when](const wxString& call)
                {
                    if (call != when)
                        return;
                    own = running();
                    closedIn(own);
                };
            };
            closeRunningAt("begin");
            m_progress.Clear();
            SendBank(Queue::kKitFiles, archive, 0);
            m_progress.onCall = nullptr;
            EXPECT_EQ("1 Kit sent to Bank A. " + named(own), m_progress.status);
            staying.push_back(own);
            m_progress.Clear();
            GetBank(Queue::kKitFiles, 0, folder + "/third");
            EXPECT_EQ(stored, m_progress.status);

            // A refused send removes its folder before its box opens: the
            // box tells what stays.
            closeRunningAt("status: Sending Kit Bank...");
            m_progress.Clear();
            m_manager.SendBank(Queue::kKitFiles, archive, 0);
            m_progress.onCall = nullptr;
            const wxString refused =
                "Send Bank failed: Could not list the bank's files: " + wxSysErrorMsgStr(EACCES);
            EXPECT_EQ(refused + " " + named(own), m_progress.status);
            EXPECT_EQ(std::vector<wxString>{"error: Send Bank | " + refused + "\n" + named(own)},
                      m_progress.Calls("error"));
            staying.push_back(own);

            // A failure's box shows the left-overs known while it is open;
            // the transfer's own folder is told once the box has closed.
            ASSERT_TRUE(wxMkdir(before));
            closedIn(before);
            closeRunningAt("progress: 98");
            m_progress.Clear();
            GetBank(Queue::kKitFiles, 0, folder + "/fourth");
            m_progress.onCall = nullptr;
            const wxString failed =
                "Get Bank failed: Could not list the bank's files: " + wxSysErrorMsgStr(EACCES);
            const std::vector<wxString> ending(m_progress.calls.end() - 4, m_progress.calls.end());
            EXPECT_EQ((std::vector<wxString>{
                          "status: " + failed + " " + named(before),
                          "error: Get Bank | " + failed + "\n" + named(before),
                          "status: " + failed + " " + named(before) + " " + named(own), "end"}),
                      ending);
        });
}

// Where the file system takes no folder locks (NFS refuses them with EBADF),
// each transfer runs unlocked in a folder of its own and removes it.
TEST_F(CManagerTest, GetsWhereFoldersCannotBeLocked)
{
    const TestSupport::ScopedOverride<&Tamlo::FS::CFolderLock::OverrideLockError> noLocks(EBADF);
    m_instrument.FillBank(BankType::Kit, 0, 247);
    for (const char* name : {"first", "second"})
    {
        GetBank(false, 0, Archive(name));
        EXPECT_EQ("50 Kits stored in bank archive.", m_progress.status) << name;
        EXPECT_EQ(50u, TestSupport::ArchiveEntries(Archive(name)).size()) << name;
        EXPECT_TRUE(TransferFolders().empty()) << name;
    }
}

// A transfer folder that cannot be made is told in the status line only, with
// the folder and the reason; nothing is made and nothing is asked.
TEST_F(CManagerTest, TransferFolderThatCannotBeMadeSaysWhereAndWhy)
{
    const wxString archive = MakeArchive("one", {Kit(1)});
    const wxString elsewhere = m_folder.Path() + "/elsewhere";
    ASSERT_TRUE(wxMkdir(elsewhere));
    const wxString name = CTempDir::PrivateFolder();
    ASSERT_TRUE(wxRmdir(name));
    ASSERT_EQ(0, symlink(elsewhere.fn_str(), name.fn_str()));
    for (bool send : {false, true})
    {
        m_progress.Clear();
        if (send)
            m_manager.SendBank(false, archive, 1);
        else
            m_manager.GetBank(false, 1, Archive("none"));
        EXPECT_EQ(std::vector<wxString>{"status: Unable to create temp dir: " + name +
                                        ": not a folder of this user"},
                  m_progress.calls);
    }
    EXPECT_FALSE(wxFileExists(Archive("none")));
    wxString entry;
    EXPECT_FALSE(wxDir(elsewhere).GetFirst(&entry, wxEmptyString, wxDIR_DEFAULT)) << entry;
    EXPECT_TRUE(m_instrument.Log().empty());
}

TEST_F(CManagerTest, ProgramFileThatCannotBeWrittenFailsTheGet)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    {
        const TestSupport::FileSizeLimit limit(100);
        m_manager.GetBank(Queue::kKitFiles, 0, Archive("full"));
        WaitForEnd();
    }
    EXPECT_EQ("Get Bank failed: File write error: " + wxSysErrorMsgStr(EFBIG), m_progress.status);
    EXPECT_EQ(1u, Requests(Request::GetKit).size());
    EXPECT_FALSE(wxFileExists(Archive("full")));
}

// An unpacked program file that cannot be read fails the send before the
// first program goes out, named by its path in the archive, not in the
// hidden transfer folder, with the system's reason.
TEST_F(CManagerTest, UnpackedFileThatCannotBeReadFailsTheSendSayingWhichAndWhy)
{
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const wxString made = folder + "/make";
            ASSERT_TRUE(wxMkdir(made));
            ASSERT_TRUE(wxMkdir(made + "/sub"));
            wxArrayString files;
            for (const auto& [name, program] :
                 {std::pair("Kit 001.qvxk", 1), std::pair("sub/Kit 003.qvxk", 3)})
            {
                files.Add(made + "/" + name);
                ASSERT_TRUE(TestSupport::WriteProgramFile(files.Last(), "qvxk", 0x40, program, 0,
                                                          Kit(program).data));
            }
            const wxString archive = folder + "/bank.qvx_kitbank";
            ASSERT_EQ(0, TestSupport::ZipBelow(
                             Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()), files, made));
            const TestSupport::ScopedOverride<&Queue::OverrideBeforeWalk> locking(
                [&] { chmod((TransferFolders().front() + "/sub/Kit 003.qvxk").fn_str(), 0); });
            m_manager.SendBank(Queue::kKitFiles, archive, 0);
            const wxString text = "Send Bank failed: Unable to open file sub/Kit 003.qvxk: " +
                                  wxSysErrorMsgStr(EACCES);
            EXPECT_EQ(text, m_progress.status);
            EXPECT_EQ(std::vector<wxString>{"error: Send Bank | " + text},
                      m_progress.Calls("error"));
            EXPECT_EQ(0, m_progress.begins);
            EXPECT_TRUE(m_instrument.Log().empty());
            EXPECT_TRUE(TransferFolders().empty());
        });
}

TEST_F(CManagerTest, FailedPackKeepsTheOldArchive)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    const wxString archive = Archive("kept.qvx_kitbank");
    wxFFile(archive, "wb").Write("old", 3);
    {
        // Program files fit, the archive does not.
        const TestSupport::FileSizeLimit limit(4096);
        GetBank(Queue::kKitFiles, 0, archive);
    }
    EXPECT_EQ("Get Bank failed: Unable to create archive: " + wxSysErrorMsgStr(EFBIG),
              m_progress.status);
    wxString text;
    wxFFile(archive, "rb").ReadAll(&text);
    EXPECT_EQ("old", text);
    // Nothing is left of the new archive beside the old one.
    const wxArrayString left = FilesIn(m_folder.Path());
    EXPECT_EQ(std::vector<wxString>{archive}, std::vector<wxString>(left.begin(), left.end()));
}

// The new archive is in place: the count holds, with the doubt beside it.
TEST_F(CManagerTest, ArchiveSavedButNotConfirmedOnDiskSaysBoth)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    const wxString archive = Archive("unconfirmed.qvx_kitbank");
    {
        const TestSupport::ScopedOverride<&Tamlo::FS::CReplacementFile::OverrideSyncFailures>
            folderSync({0, EIO});
        GetBank(Queue::kKitFiles, 0, archive);
    }
    const wxString text = "50 Kits stored in bank archive, but the system could not confirm "
                          "that it is on disk: " +
                          wxSysErrorMsgStr(EIO);
    EXPECT_EQ(text, m_progress.status);
    EXPECT_EQ(std::vector<wxString>{"error: Get Bank | " + text}, m_progress.Calls("error"));
    EXPECT_EQ(50u, TestSupport::ArchiveEntries(archive).size());
}

TEST_F(CManagerTest, FailuresItReportsAreNotLoggedByTheToolkitToo)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    TestSupport::CountingLog log;

    GetBank(Queue::kKitFiles, 0, m_folder.Path() + "/missing/bank.qvx_kitbank");
    EXPECT_EQ("Get Bank failed: Unable to create archive: " + wxSysErrorMsgStr(ENOENT),
              m_progress.status);

    m_progress.Clear();
    m_manager.SendBank(Queue::kKitFiles, m_folder.Path() + "/missing.qvx_kitbank", 1);
    EXPECT_EQ("Bank archive seems corrupt", m_progress.status);
    EXPECT_EQ(0, log.records);
}

TEST_F(CManagerTest, DestroyedDuringATransferRemovesTheFolderWithoutEnding)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::Any, 3, kReplyTimeout / 2);
    {
        CRecordingProgress progress;
        CManager manager(&m_port, &progress, m_record, m_timing);
        manager.GetBank(Queue::kKitFiles, 0, Archive("gone"));
        ASSERT_TRUE(
            TestSupport::RunEventLoopUntil([&] { return Requests(Request::GetKit).size() == 4; }));
        ASSERT_EQ(1u, TransferFolders().size());
        EXPECT_EQ(3u, FilesIn(TransferFolders().front()).size());
        EXPECT_EQ(0, progress.ends);
    }
    EXPECT_TRUE(TransferFolders().empty());
    // Replies still on their way reach nobody.
    WaitForPort();
}

// What a signal that cuts a transfer short reports while the window goes: for
// a send, the programs the instrument has acknowledged.
TEST_F(CManagerTest, CancelTextSaysWhatTheInstrumentAcknowledged)
{
    EXPECT_EQ("", m_manager.GetCancelText());
    // Named by the slot each file goes to, not by its place in the archive.
    const wxString archive = MakeArchive("send", {Kit(10), Kit(11), Kit(12), Kit(13)});
    // Each row runs after the send before it has finished.
    const wxString other = MakeArchive("other", {Kit(20), Kit(21)});
    const struct
    {
        const wxString& archive;
        int held; // the program whose acknowledgement is on its way
        const char* text;
    } rows[] = {
        {archive, 0,
         "Send Bank cancelled: 0 Kits sent to Bank C; Kit 010 was on its way and may have "
         "arrived."},
        {archive, 1,
         "Send Bank cancelled: 1 Kit sent to Bank C; Kit 011 was on its way and may have "
         "arrived."},
        {archive, 3,
         "Send Bank cancelled: 3 Kits sent to Bank C; Kit 013 was on its way and may have "
         "arrived."},
        {other, 1,
         "Send Bank cancelled: 1 Kit sent to Bank C; Kit 021 was on its way and may have "
         "arrived."},
    };
    for (const auto& row : rows)
    {
        const std::size_t before = Requests(Request::SendKit).size();
        const int first = row.archive == archive ? 10 : 20;
        AddFault(Fault::Late, Request::SendKit, first + row.held, kReplyTimeout / 2);
        m_manager.SendBank(false, row.archive, 2);
        ASSERT_TRUE(TestSupport::RunEventLoopUntil(
            [&] { return Requests(Request::SendKit).size() == before + row.held + 1; }));
        EXPECT_EQ(wxString(row.text), m_manager.GetCancelText());
        WaitForEnd();
        EXPECT_EQ(row.archive == archive ? "4 Kits sent to Bank C." : "2 Kits sent to Bank C.",
                  m_progress.status);
        EXPECT_EQ("", m_manager.GetCancelText());
    }

    // Before the first program goes out, as the send begins and reports
    // its first progress, nothing has been sent and nothing is on its way.
    std::vector<wxString> beforeTheFirst;
    m_progress.onCall = [&](const wxString& call)
    {
        if (call == "begin" || call == "progress: 0")
            beforeTheFirst.push_back(m_manager.GetCancelText());
    };
    SendBank(false, archive, 2);
    m_progress.onCall = nullptr;
    EXPECT_EQ(std::vector<wxString>(2, "Send Bank cancelled: 0 Kits sent to Bank C."),
              beforeTheFirst);

    m_instrument.FillBank(BankType::Kit, 0, 247);
    AddFault(Fault::Late, Request::GetKit, 3, kReplyTimeout / 2);
    m_manager.GetBank(false, 0, Archive("got"));
    ASSERT_TRUE(
        TestSupport::RunEventLoopUntil([&] { return Requests(Request::GetKit).size() == 4; }));
    EXPECT_EQ("Get Bank cancelled", m_manager.GetCancelText());
    WaitForEnd();
    EXPECT_EQ("", m_manager.GetCancelText());
}

// A transfer folder that another process moves, and swaps for a link to
// another folder, is still the transfer's: the programs go into the folder
// held since it was made, and are packed and sent from there. Nothing is
// written through the link, and nothing of its folder is packed or sent.
TEST_F(CManagerTest, TransferFolderMovedAwayIsStillTheTransfers)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    const wxString elsewhere = m_folder.Path() + "/elsewhere";
    ASSERT_TRUE(wxMkdir(elsewhere));
    TestSupport::WriteBytes(elsewhere + "/precious", {'x'});
    ASSERT_TRUE(TestSupport::WriteProgramFile(elsewhere + "/Kit 009.qvxk", "qvxk", 0x40, 9, 0,
                                              TestSupport::PatternBytes(247, 99)));
    const wxString archive = MakeArchive("two", {Kit(1), Kit(2)});
    const FolderChange cases[] = {
        {false, "begin", "50 Kits stored in bank archive."},
        {true, "status: Sending Kit Bank...", "2 Kits sent to Bank A."},
    };
    for (const auto& c : cases)
    {
        const wxString moved = m_folder.Path() + (c.send ? "/moved-send" : "/moved-get");
        wxString swapped;
        m_progress.onCall = [&](const wxString& call)
        {
            if (call != c.when)
                return;
            swapped = TransferFolders().front();
            ASSERT_EQ(0, rename(swapped.fn_str(), moved.fn_str()));
            ASSERT_EQ(0, symlink(elsewhere.fn_str(), swapped.fn_str()));
        };
        if (c.send)
            SendBank(Queue::kKitFiles, archive, 0);
        else
            GetBank(Queue::kKitFiles, 0, Archive("got"));
        m_progress.onCall = nullptr;
        // Emptied where it went, but not removed: its name is gone.
        EXPECT_EQ(wxString(c.text) + " Could not remove the left-over working folder " + swapped +
                      ": " + wxSysErrorMsgStr(ENOENT),
                  m_progress.status);
        EXPECT_EQ((std::vector<wxString>{"Kit 009.qvxk", "precious"}), Names(FilesIn(elsewhere)));
        EXPECT_TRUE(FilesIn(moved).empty()) << c.text;
        EXPECT_TRUE(wxFileName::Exists(swapped, wxFILE_EXISTS_SYMLINK)) << c.text;
        ASSERT_EQ(0, unlink(swapped.fn_str()));
    }
    EXPECT_EQ(50u, TestSupport::ArchiveEntries(Archive("got")).size());
    EXPECT_EQ(2u, Requests(Request::SendKit).size());
    for (int program : {1, 2})
    {
        const ByteVector sent = Kit(program).data;
        EXPECT_EQ(Sim::Bytes(sent.begin(), sent.end()),
                  m_instrument.Slot(BankType::Kit, 0, program)->data)
            << program;
    }
}

// A transfer folder that another process removes is gone: the get's pack
// and the send's unpack say so, and neither blames the archive.
TEST_F(CManagerTest, TransferFolderRemovedIsToldAsGone)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    const wxString archive = MakeArchive("two", {Kit(1), Kit(2)});
    const FolderChange cases[] = {
        // After the last program was stored, before the pack.
        {false, "progress: 98", "Get Bank failed: Source folder does not exist"},
        {true, "status: Sending Kit Bank...",
         "Bank archive cannot be unpacked: Destination folder does not exist"},
    };
    for (const auto& c : cases)
    {
        m_progress.Clear();
        m_progress.onCall = [&](const wxString& call)
        {
            if (call != c.when)
                return;
            std::error_code ignored;
            std::filesystem::remove_all(TransferFolders().front().fn_str().data(), ignored);
        };
        if (c.send)
            m_manager.SendBank(Queue::kKitFiles, archive, 1);
        else
            GetBank(Queue::kKitFiles, 0, Archive("gone"));
        m_progress.onCall = nullptr;
        EXPECT_EQ(c.text, m_progress.status);
        EXPECT_EQ(std::vector<wxString>{"error: " + wxString(c.send ? "Send Bank" : "Get Bank") +
                                        " | " + c.text},
                  m_progress.Calls("error"));
    }
    EXPECT_FALSE(wxFileExists(Archive("gone")));
    EXPECT_TRUE(Requests(Request::SendKit).empty());
}

// The send sends the programs as the check read them: a program file
// rewritten in the transfer folder after the check is not read again.
TEST_F(CManagerTest, ProgramFileRewrittenAfterTheCheckIsNotSent)
{
    const wxString archive = MakeArchive("checked", {Kit(1), Kit(2)});
    m_progress.onCall = [&](const wxString& call)
    {
        if (call != "begin")
            return;
        ASSERT_TRUE(TestSupport::WriteProgramFile(TransferFolders().front() + "/Kit 002.qvxk",
                                                  "qvxk", 0x40, 2, 0x12,
                                                  TestSupport::PatternBytes(247, 99)));
    };
    SendBank(Queue::kKitFiles, archive, 0);
    EXPECT_EQ("2 Kits sent to Bank A.", m_progress.status);
    for (int program : {1, 2})
    {
        const ByteVector checked = Kit(program).data;
        const auto& slot = m_instrument.Slot(BankType::Kit, 0, program);
        ASSERT_TRUE(slot) << program;
        EXPECT_EQ(Sim::Bytes(checked.begin(), checked.end()), slot->data) << program;
    }
}

// What the send reads is what the unpack wrote, or nothing is sent: files
// that another process takes out of the transfer folder, puts into it or
// changes between the unpack and the reading fail the send before the first
// program goes out, however many there are.
TEST_F(CManagerTest, FilesChangedBeforeTheyAreReadFailTheSend)
{
    std::vector<Entry> entries = {Kit(0), Kit(1)};
    for (int program = 2; program < 50; ++program)
    {
        entries.push_back(Kit(program));
        entries.back().name = "sub/" + entries.back().name;
    }
    const wxString archive = MakeArchive("deep", entries);
    const auto folder = [] { return TransferFolders().front(); };
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a folder moved out",
         [&] { ASSERT_EQ(0, rename((folder() + "/sub").fn_str(), Archive("sub").fn_str())); }},
        {"a file put beside", [&] { TestSupport::WriteBytes(folder() + "/sub/put", {'x'}); }},
        {"more files put beside than a bank holds",
         [&]
         {
             for (int file = 0; file < 50; ++file)
                 TestSupport::WriteBytes(folder() + wxString::Format("/put %d", file), {'x'});
         }},
        {"a file of another size put in place of one",
         [&]
         {
             ASSERT_TRUE(TestSupport::WriteProgramFile(folder() + "/Kit 001.qvxk", "qvxk", 0x40, 1,
                                                       0x11, TestSupport::PatternBytes(246, 1)));
         }},
    };
    const wxString text = "Send Bank failed: The bank's files changed while being read";
    for (const auto& c : cases)
    {
        m_progress.Clear();
        {
            const TestSupport::ScopedOverride<&Queue::OverrideBeforeWalk> changing(c.change);
            m_manager.SendBank(Queue::kKitFiles, archive, 0);
        }
        EXPECT_EQ(text, m_progress.status) << c.what;
        EXPECT_EQ(std::vector<wxString>{"error: Send Bank | " + text}, m_progress.Calls("error"))
            << c.what;
        EXPECT_EQ(0, m_progress.begins) << c.what;
        EXPECT_TRUE(TransferFolders().empty()) << c.what;
        std::error_code ignored;
        std::filesystem::remove_all(Archive("sub").fn_str().data(), ignored);
    }
    EXPECT_TRUE(m_instrument.Log().empty());
}

// An archive that cannot be written where it lands is found before the
// first request, not after the whole bank has come.
TEST_F(CManagerTest, GetThatCannotWriteItsArchiveFailsBeforeItBegins)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    ASSERT_EQ(0, symlink("missing/bank", Archive("link-into-missing").fn_str()));
    wxMkdir(Archive("folder"));
    const struct
    {
        wxString archive;
        int error;
    } cases[] = {
        {Archive("missing/bank.qvx_kitbank"), ENOENT},
        {Archive("link-into-missing"), ENOENT},
        {Archive("folder"), EISDIR},
    };
    for (const auto& c : cases)
    {
        m_progress.Clear();
        m_manager.GetBank(Queue::kKitFiles, 0, c.archive);
        const wxString text =
            "Get Bank failed: Unable to create archive: " + wxSysErrorMsgStr(c.error);
        EXPECT_EQ((std::vector<wxString>{"status: " + text, "error: Get Bank | " + text}),
                  m_progress.calls);
    }
    EXPECT_EQ(0, m_progress.begins);
    EXPECT_TRUE(m_instrument.Log().empty());
    EXPECT_TRUE(TransferFolders().empty());
}

TEST_F(CManagerTest, GetIntoAFolderThatTakesNoNewFileFailsBeforeItBegins)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            wxMkdir(folder + "/locked");
            const wxString kept = folder + "/locked/bank.qvx_kitbank";
            wxFFile(kept, "wb").Write("old", 3);
            chmod((folder + "/locked").fn_str(), 0500);
            m_manager.GetBank(Queue::kKitFiles, 0, kept);
            EXPECT_EQ("Get Bank failed: Unable to create archive: " + wxSysErrorMsgStr(EACCES),
                      m_progress.status);
            EXPECT_TRUE(m_instrument.Log().empty());
            wxString text;
            wxFFile(kept, "rb").ReadAll(&text);
            EXPECT_EQ("old", text);
        });
}

// A link at the archive's name stays a link; its final target gets the bank
// and keeps its mode.
TEST_F(CManagerTest, GetOntoALinkWritesItsTarget)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    wxMkdir(Archive("real"));
    const wxString target = Archive("real/bank.qvx_kitbank");
    wxFFile(target, "wb").Write("old", 3);
    chmod(target.fn_str(), 0640);
    const wxString link = Archive("bank.qvx_kitbank");
    ASSERT_EQ(0, symlink("real/bank.qvx_kitbank", link.fn_str()));
    GetBank(Queue::kKitFiles, 0, link);
    EXPECT_EQ("50 Kits stored in bank archive.", m_progress.status);
    EXPECT_TRUE(wxFileName::Exists(link, wxFILE_EXISTS_SYMLINK));
    EXPECT_EQ(50u, TestSupport::ArchiveEntries(target).size());
    struct stat info;
    ASSERT_EQ(0, stat(target.fn_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
}

// Archives that are no regular file, or that may not be read, are refused at
// once in the system's words; a FIFO does not block the send.
TEST_F(CManagerTest, SendOfAnArchiveThatCannotBeReadSaysWhy)
{
    const wxString fifo = Archive("fifo.qvx_kitbank");
    ASSERT_EQ(0, mkfifo(fifo.fn_str(), 0600));
    const TestSupport::FifoWriter writer(fifo);
    wxMkdir(Archive("folder.qvx_kitbank"));
    const auto refused = [&](const wxString& archive, const wxString& text)
    {
        m_progress.Clear();
        m_manager.SendBank(Queue::kKitFiles, archive, 0);
        EXPECT_EQ((std::vector<wxString>{"status: Sending Kit Bank...", "status: " + text,
                                         "error: Send Bank | " + text}),
                  m_progress.calls);
        EXPECT_FALSE(writer.Opened()) << archive << ": the send waited for a writer";
        EXPECT_TRUE(TransferFolders().empty());
        EXPECT_TRUE(m_instrument.Log().empty());
    };
    const wxString notRegular = "Bank archive cannot be read: not a regular file";
    for (const wxString& archive : {fifo, Archive("folder.qvx_kitbank"), wxString("/dev/null")})
        refused(archive, notRegular);

    // Root reads any file: a user tries the archive it may not read.
    const ByteVector sound = TestSupport::ReadBytes(MakeArchive("sound.qvx_kitbank", {Kit(1)}));
    TestSupport::RunUnprivileged(
        [&](const wxString& folder)
        {
            const wxString locked = folder + "/locked.qvx_kitbank";
            TestSupport::WriteBytes(locked, sound);
            ASSERT_EQ(0, chmod(locked.fn_str(), 0));
            refused(locked, "Bank archive cannot be read: " + wxSysErrorMsgStr(EACCES));
        });
}

// A small archive that unpacks to a gigabyte is refused from its directory,
// before one byte is written; so is a file larger than any program file.
TEST_F(CManagerTest, ArchiveIsCheckedBeforeAnythingIsUnpacked)
{
    const TestSupport::RawEntry mebibyte =
        TestSupport::DeflatedEntry("", TestSupport::ByteVector(1024 * 1024));
    std::vector<TestSupport::RawEntry> bomb(1000, mebibyte);
    for (std::size_t i = 0; i < bomb.size(); ++i)
        bomb[i].name = wxString::Format("Kit %03d.qvxk", int(i)).ToStdString();
    const wxString bombArchive = Archive("bomb.qvx_kitbank");
    TestSupport::WriteBytes(bombArchive, TestSupport::BuildRawZip(bomb));

    TestSupport::RawEntry large;
    large.name = "Kit 000.qvxk";
    large.data.assign(333, 0);
    const wxString largeArchive = Archive("large.qvx_kitbank");
    TestSupport::WriteBytes(largeArchive, TestSupport::BuildRawZip({large}));

    const struct
    {
        wxString archive;
        wxString text;
    } cases[] = {
        {bombArchive, "Bank archive contains too many files (1000, max is 50)"},
        {largeArchive, "Bank archive seems corrupt"},
    };
    for (const auto& c : cases)
    {
        m_progress.Clear();
        std::vector<wxString> foldersDuringBox;
        wxArrayString filesDuringBox;
        m_progress.whileMessageOpen = [&]
        {
            foldersDuringBox = TransferFolders();
            filesDuringBox = FilesIn(CTempDir::PrivateFolder());
        };
        m_manager.SendBank(Queue::kKitFiles, c.archive, 0);
        EXPECT_EQ(c.text, m_progress.status);
        EXPECT_TRUE(foldersDuringBox.empty()) << c.text;
        EXPECT_TRUE(filesDuringBox.empty()) << c.text;
    }
    EXPECT_TRUE(m_instrument.Log().empty());
}

TEST_F(CManagerTest, SendWhoseUnpackingFailsSaysWhy)
{
    const wxString archive = MakeArchive("kits", {Kit(1), Kit(2)});
    {
        const TestSupport::FileSizeLimit limit(100);
        m_manager.SendBank(Queue::kKitFiles, archive, 0);
    }
    const wxString text = "Bank archive cannot be unpacked: " + wxSysErrorMsgStr(EFBIG);
    EXPECT_EQ((std::vector<wxString>{"status: Sending Kit Bank...", "status: " + text,
                                     "error: Send Bank | " + text}),
              m_progress.calls);
    EXPECT_TRUE(TransferFolders().empty());
    EXPECT_TRUE(m_instrument.Log().empty());
}

// A bank of one type holds no programs of the other: a kit send refuses a
// drum program file and a drum send a kit one, before anything is sent.
TEST_F(CManagerTest, SendRefusesProgramsOfTheOtherType)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    m_instrument.FillBank(BankType::Drum, 0, 100);
    const wxString kits = Archive("real.qvx_kitbank");
    const wxString drums = Archive("real.qvx_drumbank");
    GetBank(Queue::kKitFiles, 0, kits);
    GetBank(Queue::kDrumFiles, 0, drums);
    ASSERT_EQ("50 Drums stored in bank archive.", m_progress.status);

    // One file of a real archive tagged anew, its checksums made good again.
    const auto retagged = [](const wxString& archive, const wxString& name, const wxString& tag)
    {
        const wxString folder = archive + "-" + tag;
        EXPECT_EQ(0, TestSupport::UnzipInto(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()),
                                            folder));
        const TestSupport::ProgramFile file = TestSupport::ReadProgramFile(folder + "/" + name);
        EXPECT_TRUE(TestSupport::WriteProgramFile(folder + "/" + name, tag, file.bank, file.program,
                                                  file.param1, file.data));
        const wxString result = archive + "." + tag;
        const wxArrayString files = FilesIn(folder);
        EXPECT_EQ(0, TestSupport::ZipBelow(Tamlo::Zip::CZip(result, &Queue::CDummy::Instance()),
                                           files, folder));
        return result;
    };
    const wxString problem = "There was a problem with the bank archive:\n\n";
    const struct
    {
        const Queue::BankFileType* files;
        wxString archive;
        wxString text;
    } cases[] = {
        {&Queue::kKitFiles, retagged(kits, "Kit 003.qvxk", "qvxd"),
         problem + "File Kit 003.qvxk holds a Drum program, not a Kit program"},
        {&Queue::kDrumFiles, retagged(drums, "Drum 049.qvxd", "qvxk"),
         problem + "File Drum 049.qvxd holds a Kit program, not a Drum program"},
        // Other tags play no part.
        {&Queue::kKitFiles, retagged(kits, "Kit 007.qvxk", "abcd"), "50 Kits sent to Bank B."},
    };
    m_instrument.ClearLog();
    for (const auto& c : cases)
    {
        m_progress.Clear();
        SendBank(*c.files, c.archive, 1);
        EXPECT_EQ(c.text, m_progress.status);
    }
    EXPECT_TRUE(Requests(Request::SendDrum).empty());
    EXPECT_EQ(50u, Requests(Request::SendKit).size());
}

// Two managers for two instruments, whose gets overlap: each transfer keeps
// its own folder, and each archive holds its own instrument's programs.
TEST_F(CManagerTest, TwoManagersGetAtOnceEachIntoItsOwnArchive)
{
    Sim::CInstrument other;
    Sim::CSimulatedPort otherPort{other};
    CRecordingProgress otherProgress;
    Protocol::ProgDump::CInstrumentRecord otherConnection;
    CManager otherManager{&otherPort, &otherProgress, otherConnection};
    m_instrument.FillBank(BankType::Kit, 0, 247, 1);
    for (int slot = 0; slot < 20; ++slot)
        other.Slot(BankType::Kit, 0, slot) = Sim::CInstrument::MakeProgram(247, 500 + slot);

    m_manager.GetBank(Queue::kKitFiles, 0, Archive("mine.qvx_kitbank"));
    otherManager.GetBank(Queue::kKitFiles, 0, Archive("other.qvx_kitbank"));
    EXPECT_EQ(2u, TransferFolders().size());
    ASSERT_TRUE(TestSupport::RunEventLoopUntil(
        [&] { return !m_progress.Transferring() && !otherProgress.Transferring(); }));

    EXPECT_EQ("50 Kits stored in bank archive.", m_progress.status);
    EXPECT_EQ("20 Kits stored in bank archive.", otherProgress.status);
    const struct
    {
        wxString archive;
        const Sim::CInstrument& instrument;
        std::size_t programs;
    } cases[] = {{Archive("mine.qvx_kitbank"), m_instrument, 50},
                 {Archive("other.qvx_kitbank"), other, 20}};
    for (const auto& c : cases)
    {
        const wxString unpacked = c.archive + "-unpacked";
        ASSERT_EQ(0, TestSupport::UnzipInto(Tamlo::Zip::CZip(c.archive, &Queue::CDummy::Instance()),
                                            unpacked));
        const wxArrayString files = FilesIn(unpacked);
        ASSERT_EQ(c.programs, files.size()) << c.archive;
        for (std::size_t slot = 0; slot < c.programs; ++slot)
            EXPECT_EQ(c.instrument.Slot(BankType::Kit, 0, int(slot))->data,
                      TestSupport::ReadProgramFile(files[slot]).data)
                << c.archive << " " << slot;
    }
    EXPECT_TRUE(TransferFolders().empty());
}

// A transfer folder that cannot be read is no empty bank and no corrupt
// archive: the get's pack and the send's listing of the unpacked files say
// so with the system's reason, and the folder goes as on every failure.
TEST_F(CManagerTest, FolderThatCannotBeListedSaysWhy)
{
    m_instrument.FillBank(BankType::Kit, 0, 247);
    const wxString archive = MakeArchive("listed", {Kit(1), Kit(2)});
    const wxString failure = "Could not list the bank's files: " + wxSysErrorMsgStr(EIO);
    for (const bool send : {false, true})
    {
        m_progress.Clear();
        {
            const TestSupport::ScopedOverride<&Queue::OverrideListingError> failing(EIO);
            if (send)
                m_manager.SendBank(Queue::kKitFiles, archive, 1);
            else
                GetBank(Queue::kKitFiles, 0, Archive("unlisted"));
        }
        const wxString operation = send ? "Send Bank" : "Get Bank";
        const wxString text = operation + " failed: " + failure;
        EXPECT_EQ(text, m_progress.status);
        EXPECT_EQ(std::vector<wxString>{"error: " + operation + " | " + text},
                  m_progress.Calls("error"));
        EXPECT_TRUE(TransferFolders().empty()) << send;
    }
    EXPECT_FALSE(wxFileExists(Archive("unlisted")));
    EXPECT_TRUE(Requests(Request::SendKit).empty());
}

// Every program in a folder of its own 1,500 levels deep (below a chain that
// they share, which keeps the test quick): sent whole, with no more open
// files than a desktop session usually allows, and nothing of the unpacked
// tree left behind.
TEST_F(CManagerTest, ProgramsDeepInFoldersSendWholeWithFewOpenFiles)
{
    const wxString archive = WriteDeepKitArchive(m_folder.Path(), 1500);
    ASSERT_FALSE(archive.empty());

    // In a child, which keeps the limit to itself, tells what went wrong on
    // its standard error and removes its own folder.
    const auto sendWithFewOpenFiles = [&]
    {
        rlimit before{};
        getrlimit(RLIMIT_NOFILE, &before);
        rlimit limit = before;
        limit.rlim_cur = std::min<rlim_t>(before.rlim_max, 1024);
        setrlimit(RLIMIT_NOFILE, &limit);
        SendBank(Queue::kKitFiles, archive, 0);
        wxString problems;
        if (m_progress.status != "50 Kits sent to Bank A.")
            problems += "status: " + m_progress.status + "\n";
        for (int program = 0; program < 50; ++program)
        {
            const ByteVector data = Kit(program).data;
            const auto& slot = m_instrument.Slot(BankType::Kit, 0, program);
            if (!slot || slot->data != Sim::Bytes(data.begin(), data.end()))
                problems += wxString::Format("slot %d does not hold its program\n", program);
        }
        wxString left;
        if (wxDir(CTempDir::PrivateFolder())
                .GetFirst(&left, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN))
            problems += "left in the temporary folder: " + left + "\n";
        setrlimit(RLIMIT_NOFILE, &before);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder.FsPath(), ignored);
        std::fputs(problems.utf8_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
    };
    // A new process that runs the test again up to here, not a fork: a
    // process that may run more than one thread must not fork.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendWithFewOpenFiles(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
} // namespace
