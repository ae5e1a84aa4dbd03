// The main window in-process, against the simulator program on a virtual
// MIDI device: start-up, connecting, the control states, Cancel, MIDI Setup
// and Test, and closing.
#include "app/CFrmMain.h"
#include "app/CApp.h"
#include "engine/CEngine.h"
#include "engine/CManager.h"
#include "queue/BankFileType.h"
#include "queue/CDummy.h"
#include "tamlo/zip/CZip.h"

#include "MainWindow.h"
#include "counting_log.h"
#include "dialog_answer.h"
#include "event_loop.h"
#include "program_files.h"
#include "screenshot.h"
#include "zip_folders.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using TestSupport::RunEventLoopFor;
using TestSupport::RunEventLoopUntil;

namespace
{
// Each row pairs a menu item with the toolbar button for the same command; the four rows are the
// bank transfers, counted into Shown's bankEnabled.
const char* const kBankControls[][2] = {
    {"ID_MENUITEM_PERF_BANK_DOWNLOAD", "ID_TOOL_PERF_BANK_DOWNLOAD"},
    {"ID_MENUITEM_PATCH_BANK_DOWNLOAD", "ID_TOOL_PATCH_BANK_DOWNLOAD"},
    {"ID_MENUITEM_PERF_BANK_UPLOAD", "ID_TOOL_PERF_BANK_UPLOAD"},
    {"ID_MENUITEM_PATCH_BANK_UPLOAD", "ID_TOOL_PATCH_BANK_UPLOAD"},
};
// The MIDI Test and port setup commands, as pairs of menu item and button.
const char* const kMidiControls[][2] = {
    {"ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST"},
    {"ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS"},
};

// What the window shows, in the terms of its state table.
struct Shown
{
    // The two lamps are read separately, so a state that shows both of them, or neither, would be
    // caught.
    bool greenLamp;
    bool redLamp;
    wxString label;
    // A count rather than a flag, so a table row also catches a control that disagrees with its
    // pair.
    int midiEnabled; // of the 2 menu items and 2 buttons
    int bankEnabled; // of the 4 menu items and 4 buttons
    bool cancelEnabled;
    wxString status;

    // Every field takes part, so a mismatch in any one of them fails the comparison, and the
    // printer below then shows the whole state.
    bool operator==(const Shown& o) const
    {
        return greenLamp == o.greenLamp && redLamp == o.redLamp && label == o.label &&
               midiEnabled == o.midiEnabled && bankEnabled == o.bankEnabled &&
               cancelEnabled == o.cancelEnabled && status == o.status;
    }
};

// Lets gtest print a Shown in a failed EXPECT_EQ; 4 and 8 are the highest values each count can
// reach.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{green " << s.greenLamp << ", red " << s.redLamp << ", \"" << s.label.utf8_str()
               << "\", midi " << s.midiEnabled << "/4, bank " << s.bankEnabled << "/8, cancel "
               << s.cancelEnabled << ", \"" << s.status.utf8_str() << "\"}";
}

// For each pair, the menu item and the button are counted separately, so count pairs give at most
// twice count: 2 pairs give 4, 4 pairs give 8.
int CountEnabled(wxFrame& frame, const char* const (*pairs)[2], std::size_t count)
{
    int enabled = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The menu item is looked up by its XRC id in the frame's menu bar, the button by name
        // among the frame's controls.
        enabled += frame.GetMenuBar()->IsEnabled(XRCID(pairs[i][0])) ? 1 : 0;
        enabled += Control<wxButton>(frame, pairs[i][1]).IsEnabled() ? 1 : 0;
    }
    return enabled;
}

// Reads the window in the order of Shown's fields.
Shown Look(CFrmMain& frame)
{
    return {Control<wxStaticBitmap>(frame, "ID_BITMAP_CONNECTED").IsShown(),
            Control<wxStaticBitmap>(frame, "ID_BITMAP_NOT_CONNECTED").IsShown(),
            Control<wxStaticText>(frame, "ID_TEXT_CONNECTED").GetLabel(),
            CountEnabled(frame, kMidiControls, 2),
            CountEnabled(frame, kBankControls, 4),
            Control<wxButton>(frame, "ID_BUTTON_CANCEL").IsEnabled(),
            Control<wxStaticText>(frame, "ID_TEXT_STATUS").GetLabel()};
}

} // namespace

TEST_F(MainWindow, WithoutRememberedPortsAsksForThemAndStaysDisconnected)
{
    TestSupport::DialogAnswers user;
    user.Then(TestSupport::EndWith(wxID_CANCEL));
    // The only answer cancels the port dialog that opens when no ports are remembered.
    CFrmMain& frame = Open();

    EXPECT_EQ(user.Shown(), 1);
    // Not connected: the red lamp shows, all MIDI commands are enabled, no bank command is, and
    // Cancel is off.
    EXPECT_EQ(Look(frame), (Shown{false, true, "Disconnected", 4, 0, false,
                                  "Please select MIDI ports to get started"}));
    EXPECT_EQ(Control<wxGauge>(frame, "ID_GAUGE").GetValue(), 0);
    // Cancelling the port dialog leaves the window with no engine at all.
    EXPECT_EQ(frame.GetEngine(), nullptr);
    TestSupport::SaveScreenshot(frame, "main-window-start");
}

TEST_F(MainWindow, ConnectsToTheRememberedInstrument)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();

    // Connected: the green lamp shows, every MIDI and bank command is enabled, and Cancel is off.
    EXPECT_EQ(Look(frame), (Shown{true, false, "Connected", 4, 8, false, "Ready to roll"}));
    // Exactly one handshake was logged on the way to the connected state.
    EXPECT_EQ(CountLog("SetStatus\tHandshaking..."), 1);
    EXPECT_EQ(frame.GetTitle(), "Pellor Manager");
    TestSupport::SaveScreenshot(frame, "main-window-connected");
}

TEST_F(MainWindow, FollowsTheStateTableThroughATransfer)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    IProgress& progress = frame;

    // BeginTransfer alone, without any request, turns every MIDI and bank command off and Cancel
    // on, while the lamp and the status stay as they were.
    progress.BeginTransfer();
    EXPECT_EQ(Look(frame), (Shown{true, false, "Connected", 0, 0, true, "Ready to roll"}));
    EXPECT_TRUE(frame.IsBusy());

    // Each percent paired with the gauge value it must give: fractions are cut off, not rounded,
    // so 99.9 shows 99.
    const std::pair<float, int> gauge[] = {{0.f, 0}, {37.5f, 37}, {99.9f, 99}, {100.f, 100}};
    for (const auto& [percent, value] : gauge)
    {
        // Progress returns false while no cancel has been asked for.
        EXPECT_FALSE(progress.Progress(percent));
        EXPECT_EQ(Control<wxGauge>(frame, "ID_GAUGE").GetValue(), value) << percent;
    }
    TestSupport::SaveScreenshot(frame, "main-window-transfer");

    // Cancel twice: one request, reported once.
    wxButton& cancel = Control<wxButton>(frame, "ID_BUTTON_CANCEL");
    // Two clicks make a single request: the next Progress returns true, and the one after it
    // returns false again.
    TestSupport::Click(&cancel);
    TestSupport::Click(&cancel);
    EXPECT_TRUE(progress.Progress(50));
    EXPECT_FALSE(progress.Progress(51));

    // A request no Progress call reported belongs to its transfer only.
    TestSupport::Click(&cancel);
    progress.EndTransfer();
    EXPECT_EQ(Look(frame), (Shown{true, false, "Connected", 4, 8, false, "Ready to roll"}));
    EXPECT_EQ(Control<wxGauge>(frame, "ID_GAUGE").GetValue(), 51); // kept after the end
    progress.BeginTransfer();
    EXPECT_FALSE(progress.Progress(1));
    progress.EndTransfer();

    // Losing the connection keeps the status text and turns the bank commands off, while the MIDI
    // commands stay enabled.
    progress.SetConnected(false);
    EXPECT_EQ(Look(frame), (Shown{false, true, "Disconnected", 4, 0, false, "Ready to roll"}));
}

// GTK 3 draws a gauge in its theme's colours, as a thin bar, unless the
// gauge's own widget is told otherwise.
TEST_F(MainWindow, GaugeShowsGreenOnBlackOverItsHeightDuringAGet)
{
    // Slot 25's answer comes late: the gauge stands near half way meanwhile.
    StartInstrument(
        {"--instant", "--fill", "kit:0", "--fault", "late,on=get-kit,program=25,delay=3000"});
    CFrmMain& frame = OpenConnected();
    wxGauge& gauge = Control<wxGauge>(frame, "ID_GAUGE");
    frame.GetEngine()->GetManager()->GetBank(Queue::kKitFiles, 0, m_home / "Bank A.qvx_kitbank");
    // The shot is taken only once the gauge shows at least 45, so the filled part reaches past a
    // fifth of its width.
    ASSERT_TRUE(RunEventLoopUntil([&] { return gauge.GetValue() >= 45; }));

    const wxImage shot = TestSupport::CaptureScreen(frame);
    ASSERT_TRUE(shot.IsOk());
    // The gauge's rectangle within the shot: its screen position less the frame's, with its own
    // size.
    const wxRect at(gauge.GetScreenRect().GetPosition() - frame.GetScreenRect().GetPosition(),
                    gauge.GetSize());
    ASSERT_EQ(at.height, 10);
    const auto colourAt = [&](int x, int y)
    {
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y))
            .GetAsString(wxC2S_HTML_SYNTAX);
    };
    // Every row is checked at a fifth of the width, inside the filled part, and at nine tenths,
    // past it; for a gauge 200 pixels wide, those are x offsets 40 and 180.
    for (int y = at.GetTop(); y <= at.GetBottom(); ++y)
    {
        EXPECT_EQ(colourAt(at.x + at.width / 5, y), "#00A500") << "row " << y - at.y;
        EXPECT_EQ(colourAt(at.x + at.width * 9 / 10, y), "#000000") << "row " << y - at.y;
    }
    TestSupport::SaveScreenshot(frame, "main-window-getting");
}

TEST_F(MainWindow, TestDuringAHandshakeStartsANewOne)
{
    // The version-spec request is never answered, so the handshake never ends.
    StartInstrument({"--instant", "--fault", "silent,on=version-spec,count=forever"});
    CFrmMain& frame = Open();
    EXPECT_EQ(Look(frame).status, "Handshaking...");

    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_MIDI_TEST"));
    // Test during the handshake logs a second Handshaking... and the window stays disconnected,
    // with its controls as when not connected.
    EXPECT_EQ(CountLog("SetStatus\tHandshaking..."), 2);
    EXPECT_EQ(Look(frame), (Shown{false, true, "Disconnected", 4, 0, false, "Handshaking..."}));
}

// An interface unplugged and plugged in again leaves the open stream dead;
// Test opens the remembered ports anew, without asking for them.
TEST_F(MainWindow, TestReopensTheRememberedPortsAfterTheInterfaceWentAway)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();
    wxButton& test = Control<wxButton>(frame, "ID_TOOL_MIDI_TEST");
    TestSupport::DialogAnswers none; // no port dialog

    m_simulator->Stop();
    // Test after Stop ends disconnected, with the port prompt in the status line.
    TestSupport::Click(&test);
    EXPECT_EQ(Look(frame), (Shown{false, true, "Disconnected", 4, 0, false,
                                  "Please select MIDI ports to get started"}));

    StartInstrument({"--instant"}); // the same name, on a new device
    TestSupport::Click(&test);
    EXPECT_TRUE(RunEventLoopUntil([&] { return frame.IsConnected(); }));
    // Two Ready to roll lines: the first connection and this one.
    EXPECT_EQ(CountLog("SetStatus\tReady to roll"), 2);
    // Neither Test opened the port dialog.
    EXPECT_EQ(none.Shown(), 0);
}

// The late answer of a request from before Test, here that bank A's Kit 000
// is empty, arrives while the next get waits for bank B's Kit 000: it is not
// taken for that slot's answer.
// Bank A's Kit 000 is answered only when the next get asks for bank B's:
// after the time-out and Test, just before bank B's own answer. Bank B's own
// program is stored.
TEST_F(MainWindow, LateAnswerFromBeforeTestIsNoAnswerToTheNextGet)
{
    // The two banks are filled differently (kit:0:16 against kit:1:24); the Kit 000 read back at
    // the end must hold 24 bytes, bank B's.
    StartInstrument({"--instant", "--fill", "kit:0:16", "--fill", "kit:1:24", "--fault",
                     "kept-back,on=get-kit,bank=0,program=0"});
    // Long enough that an answer never lands after the time-out of its request.
    m_timing.replyTimeout = std::chrono::milliseconds(3000);
    CFrmMain& frame = OpenConnected();
    TestSupport::DialogAnswers user;
    // One OK for the message box that the failed get shows.
    user.Answer(wxID_OK); // the failure's box
    frame.GetEngine()->GetManager()->GetBank(Queue::kKitFiles, 0, m_home / "a");
    ASSERT_TRUE(RunEventLoopUntil([&] { return !frame.IsBusy(); }));
    // The held-back answer makes the first get end on its time-out.
    EXPECT_EQ(Look(frame).status, "Get Bank failed: No reply from drum");

    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_MIDI_TEST"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame.IsConnected(); }));
    const wxString archive = m_home / "b";
    frame.GetEngine()->GetManager()->GetBank(Queue::kKitFiles, 1, archive);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !frame.IsBusy(); }));
    EXPECT_EQ(Look(frame).status, "50 Kits stored in bank archive.");
    const wxString unpacked = m_home / "b-unpacked";
    ASSERT_EQ(
        0, TestSupport::UnzipInto(Tamlo::Zip::CZip(archive, &Queue::CDummy::Instance()), unpacked));
    // The archive is unpacked, and its Kit 000 is read back as a program file.
    const TestSupport::ProgramFile kit = TestSupport::ReadProgramFile(unpacked + "/Kit 000.qvxk");
    ASSERT_TRUE(kit.ok);
    EXPECT_EQ(kit.bank, 0x41);
    // 24 bytes means bank B's own program was stored, not bank A's late answer.
    EXPECT_EQ(kit.data.size(), 24u);
}

TEST_F(MainWindow, SetupCancelledReopensTheRememberedPorts)
{
    StartInstrument({"--instant"});
    CFrmMain& frame = OpenConnected();

    TestSupport::DialogAnswers user;
    // Cancelling setup must not leave the window without ports: the remembered ones open again,
    // and a second Ready to roll is logged.
    user.Then(TestSupport::EndWith(wxID_CANCEL));
    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_MIDI_PORTS"));
    EXPECT_EQ(user.Shown(), 1);
    EXPECT_TRUE(RunEventLoopUntil([&] { return frame.IsConnected(); }));
    EXPECT_EQ(CountLog("SetStatus\tReady to roll"), 2);
}

TEST_F(MainWindow, NothingReachesTheOldConnectionWhileSetupIsOpen)
{
    // The handshake's answer is due while the dialog is open; the old engine
    // and stream must be gone by then, so nothing is reported or sent.
    StartInstrument({"--instant", "--fault", "late,on=version-spec,delay=300"});
    CFrmMain& frame = Open();
    ASSERT_EQ(Look(frame).status, "Handshaking...");

    // The log length when the dialog opens is the baseline; 800 ms of events while the dialog
    // stays open outlast the 300 ms delay of the handshake's answer.
    std::size_t linesWhenOpened = 0;
    TestSupport::DialogAnswers user;
    user.Then(
        [&](wxDialog& dialog)
        {
            linesWhenOpened = LogLines().size();
            RunEventLoopFor(800);
            // Any line logged meanwhile would be a report from the old connection.
            EXPECT_EQ(LogLines().size(), linesWhenOpened) << "a report reached the window";
            dialog.EndModal(wxID_CANCEL);
        });
    TestSupport::Click(&Control<wxButton>(frame, "ID_TOOL_MIDI_PORTS"));
    EXPECT_EQ(user.Shown(), 1);
    // The reopened ports handshake anew; the late fault was used up.
    EXPECT_TRUE(RunEventLoopUntil([&] { return frame.IsConnected(); }));
}

TEST_F(MainWindow, ClosingDuringATransferRemovesItsFolderAndSavesTheFolder)
{
    StartInstrument({"--fill", "kit:0"}); // wire speed: the get takes seconds
    CFrmMain& frame = OpenConnected();
    frame.GetEngine()->SetLastFolder(m_home.Path());
    frame.GetEngine()->GetManager()->GetBank(Queue::kKitFiles, 0, m_home / "Bank A.qvx_kitbank");
    // Either progress line shows that the get is under way before the folder is looked for.
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return CountLog("Progress\t1") + CountLog("Progress\t3") > 0; }));
    ASSERT_TRUE(frame.IsBusy());
    // The transfer's own folder, the one of its kind in the private folder.
    const wxString privateFolder =
        m_home / wxString::Format("pellor-manager-%lu", (unsigned long)getuid()).ToStdString();
    wxString name;
    // The transfer's folder is hidden and named with a fixed prefix; the first match is taken.
    ASSERT_TRUE(
        wxDir(privateFolder).GetFirst(&name, ".bank_in_progress-*", wxDIR_DIRS | wxDIR_HIDDEN));
    const wxString transferFolder = privateFolder + "/" + name;
    ASSERT_TRUE(wxFileName::DirExists(transferFolder));

    // Closing mid-transfer: no EndTransfer is logged, the transfer's folder is gone, no archive is
    // left at the target, and the last folder is saved.
    Close();
    EXPECT_EQ(CountLog("EndTransfer"), 0);
    EXPECT_FALSE(wxFileName::DirExists(transferFolder));
    EXPECT_FALSE(wxFileName::FileExists(m_home / "Bank A.qvx_kitbank"));
    EXPECT_EQ(SavedWorkingDir(), m_home.Path());
}

TEST_F(MainWindow, ClosingWithoutAnEngineLeavesTheSavedFolder)
{
    TestSupport::DialogAnswers user;
    user.Then(TestSupport::EndWith(wxID_CANCEL));
    Open();
    Close();
    // With no engine there is no folder to save, and the saved value reads none.
    EXPECT_EQ(SavedWorkingDir(), "<none>");
}

TEST_F(MainWindow, CommandLineLettersAndTitle)
{
    // Each case gives the arguments after the program name, the four flags they must set and the
    // letters the title shows.
    struct Case
    {
        std::vector<std::string> arguments;
        bool all, generic, rate, multiple;
        const char* letters;
    };
    // -x and --expert both set all, generic and rate; -m and -a give "am" in either order, so the
    // letters follow a fixed order and not the arguments'; file names after -r set nothing
    // further.
    const Case cases[] = {
        {{}, false, false, false, false, ""},
        {{"-x"}, true, true, true, false, "agr"},
        {{"--expert"}, true, true, true, false, "agr"},
        {{"-m", "-a"}, true, false, false, true, "am"},
        {{"-a", "-m"}, true, false, false, true, "am"},
        {{"-x", "-m"}, true, true, true, true, "agrm"},
        {{"-r", "bank.qvx_kitbank", "other.qvx_drumbank"}, false, false, true, false, "r"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        // The program name goes first, as argv[0].
        arguments.insert(arguments.begin(), "pellor-manager");
        std::vector<char*> argv;
        // std::string::data gives the writable char* that argv needs; arguments outlives every use
        // of argv.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        CmdLineOptions options;
        CApp::ParseCommandLine(int(argv.size()), argv.data(), options);
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(options.all, c.all) << what;
        EXPECT_EQ(options.generic, c.generic) << what;
        EXPECT_EQ(options.rate, c.rate) << what;
        EXPECT_EQ(options.multiple, c.multiple) << what;
        EXPECT_EQ(options.letters, c.letters) << what;
    }

    TestSupport::DialogAnswers user;
    user.Then(TestSupport::EndWith(wxID_CANCEL));
    CFrmMain& frame = Open({"-x"});
    // The letters set by -x show in the title after a dash, in brackets.
    EXPECT_EQ(frame.GetTitle(), "Pellor Manager [-agr]");
}

TEST_F(MainWindow, ResourcesWithoutTheWindowOrAControlEndStartUpCleanly)
{
    // A resource that has the main frame but, of its controls, only the gauge.
    const wxString withoutControls = m_home / "broken.xrc";
    {
        std::ofstream xrc(withoutControls.fn_str());
        xrc << "<?xml version=\"1.0\"?>\n"
               "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.3.0.1\">\n"
               "  <object class=\"wxFrame\" name=\"ID_CFRMMAIN\" subclass=\"CFrmMain\">\n"
               "    <object class=\"wxGauge\" name=\"ID_GAUGE\"/>\n"
               "  </object>\n"
               "</resource>\n";
    }
    struct Case
    {
        const char* what;
        bool loadBroken;
    };
    // First no resources at all, so no window can be made; then the broken resource, so the window
    // is made but its status line is missing.
    for (const Case& c : {Case{"no window", false}, Case{"no status line", true}})
    {
        // The program's resources are swapped for an empty object; at the end of the case they are
        // put back and the test's object is deleted.
        wxXmlResource* const program = wxXmlResource::Set(new wxXmlResource);
        wxXmlResource::Get()->InitAllHandlers();
        if (c.loadBroken)
        {
            ASSERT_TRUE(wxXmlResource::Get()->Load(withoutControls));
        }
        {
            TestSupport::CountingLog log;
            TestSupport::DialogAnswers none; // no dialog may open
            char name[] = "pellor-manager";
            char* argv[] = {name, nullptr};
            // Creation must end with no window, log at least one record and open no dialog.
            EXPECT_EQ(CApp::CreateMainFrame(1, argv, wxSize(100, 50)), nullptr) << c.what;
            EXPECT_GE(log.records, 1) << c.what;
        }
        RunEventLoopFor(50); // the half-made window is deleted
        delete wxXmlResource::Set(program);
    }
}
