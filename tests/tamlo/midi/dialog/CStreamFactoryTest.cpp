/*
 * Drives the MIDI port dialog through CStreamFactory with a real modal loop and simulated mouse
 * clicks, then checks the returned stream and what was saved. Each test runs inside MidiDialog,
 * which points the global wxConfig at a temporary file and makes a frame the top window. A
 * UserAtDialog hook lives for exactly one OpenWithDialog call; it waits until the dialog is on
 * screen, checks it and clicks once. Remember writes settings that the factory reads back, and
 * Saved reads back what the dialog stored.
 */
#include "tamlo/midi/dialog/CStreamFactory.h"

#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/MIDIEvents.h"
#include "tamlo/midi/dialog/CDlgMIDI.h"

#include "CPseudoTerminal.h"
#include "dialog_guard.h"
#include "event_loop.h"
#include "virtual_devices.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <type_traits>

using Tamlo::MIDI::CMIDISettings;
using Tamlo::MIDI::CStream;
using Tamlo::MIDI::CStreamFactory;

// Every stream the factory makes comes with its owner: none can be dropped
// without being closed.
static_assert(std::is_same_v<decltype(CStreamFactory::Instance().CreateStream(
                                 std::declval<const CMIDISettings&>(), nullptr, -1)),
                             std::unique_ptr<CStream>>);
static_assert(std::is_same_v<decltype(CStreamFactory::Instance().OpenFromConfig(nullptr, -1)),
                             std::unique_ptr<CStream>>);
static_assert(std::is_same_v<decltype(CStreamFactory::Instance().OpenWithDialog(nullptr, -1)),
                             std::unique_ptr<CStream>>);

namespace
{
// Plays the user's part once the MIDI port dialog is on screen: looks at it,
// then acts through simulated mouse clicks. A dialog still open after ten
// seconds is ended with wxID_ABORT so a broken test fails instead of hanging.
class UserAtDialog : public wxModalDialogHook
{
public:
    using Action = std::function<void(CDlgMIDI&)>;

    explicit UserAtDialog(Action action) : m_action(std::move(action)) { Register(); }
    ~UserAtDialog() override { Unregister(); }

    bool Shown() const { return m_shown; }

private:
    // wxWidgets calls this before each modal dialog. Returning wxID_NONE lets the dialog show as
    // usual, so dialogs that are not CDlgMIDI pass through untouched.
    int Enter(wxDialog* dialog) override
    {
        auto* midi = wxDynamicCast(dialog, CDlgMIDI);
        if (!midi)
            return wxID_NONE;
        m_shown = true;
        TestSupport::UnansweredDialogs::AnsweredByTheTest(dialog);
        // The timer ticks every 50 ms inside the dialog's own modal loop, because ShowModal does
        // not return until the dialog closes and the action can only run once it is on screen.
        m_timer.Bind(wxEVT_TIMER, [this, midi](wxTimerEvent&) { Step(*midi); });
        m_timer.Start(50);
        m_started = wxGetLocalTimeMillis();
        return wxID_NONE;
    }
    // Stopping the timer here keeps Step from using the dialog pointer held by the lambda after
    // the dialog is gone.
    void Exit(wxDialog*) override { m_timer.Stop(); }

    void Step(CDlgMIDI& dialog)
    {
        // The deadline is checked on every tick, even after the action ran, so an action whose
        // click missed still ends the dialog.
        if (wxGetLocalTimeMillis() - m_started > 10000)
        {
            ADD_FAILURE() << "the dialog did not close";
            dialog.EndModal(wxID_ABORT);
            return;
        }
        // The action runs at most once, on the first tick at which the dialog is visible.
        if (m_acted || !dialog.IsShownOnScreen())
            return;
        m_acted = true;
        m_action(dialog);
    }

    Action m_action;
    wxTimer m_timer;
    wxLongLong m_started;
    bool m_shown = false;
    bool m_acted = false;
};

// Returns null when the id names no window, or a window that is not a list box.
wxListBox* List(CDlgMIDI& dialog, int id)
{
    return wxDynamicCast(dialog.FindWindow(id), wxListBox);
}
wxListBox* InputList(CDlgMIDI& dialog)
{
    return List(dialog, CDlgMIDIBaseWrap::kInputListId);
}
wxListBox* OutputList(CDlgMIDI& dialog)
{
    return List(dialog, CDlgMIDIBaseWrap::kOutputListId);
}

void Click(wxWindow* window, wxPoint offset = wxDefaultPosition)
{
    // Yielding first lets pending layout and paint events run, so the screen rectangle read next
    // is current. The yields after the move and after the click let each simulated event be
    // delivered before the next.
    wxYield();
    const wxRect rect = window->GetScreenRect();
    // Without an offset the click lands in the middle of the window; with one, the offset counts
    // from the window's top left corner.
    const wxPoint at = offset == wxDefaultPosition
                           ? rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)
                           : rect.GetPosition() + offset;
    wxUIActionSimulator user;
    user.MouseMove(at);
    wxYield();
    user.MouseClick();
    wxYield();
}

void ClickButton(CDlgMIDI& dialog, int id)
{
    Click(dialog.FindWindow(id));
}

// The first row of a list is "<Disabled>", right at its top.
void ClickFirstRow(wxListBox* list)
{
    Click(list, wxPoint(20, 8));
}

std::vector<wxString> Rows(wxListBox* list)
{
    std::vector<wxString> rows;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        rows.push_back(list->GetString(i));
    return rows;
}

class MidiDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test writes to a fresh temporary file, so remembered settings do not carry over
        // between tests.
        m_path = wxFileName::CreateTempFileName("pellor-midi-dialog");
        // wxConfigBase::Set returns the previous global config, which is deleted here. From then
        // on, the settings and the factory read and write this file.
        delete wxConfigBase::Set(OpenFile());
        m_frame = new wxFrame(nullptr, wxID_ANY, "Pellor Manager");
        // As the top window, the frame receives the events of a stream that is given no target.
        wxTheApp->SetTopWindow(m_frame);
        m_frame->Show();
    }
    void TearDown() override
    {
        // The file config is deleted before its file is removed, so its write on destruction
        // cannot bring the file back.
        delete wxConfigBase::Set(nullptr);
        if (wxFileExists(m_path))
            wxRemoveFile(m_path);
        wxTheApp->SetTopWindow(nullptr);
        // Destroy only schedules the deletion of a top level window; running the event loop lets
        // it happen before the next test.
        m_frame->Destroy();
        TestSupport::RunEventLoopFor(10);
    }
    // The caller owns the returned object. A second config on the same file lets a test read what
    // was really written, apart from the global one.
    wxFileConfig* OpenFile() const
    {
        return new wxFileConfig("Pellor Manager", "Orvane", m_path, wxEmptyString,
                                wxCONFIG_USE_LOCAL_FILE);
    }
    // Stores names and a buffer count in the global config, as a previous session would have left
    // them.
    void Remember(const wxString& input, const wxString& output, long count = 8)
    {
        CMIDISettings settings;
        settings.inputName = input;
        settings.outputName = output;
        settings.bufferCount = count;
        settings.Save();
    }
    CMIDISettings Saved() const
    {
        CMIDISettings settings;
        settings.Load();
        return settings;
    }
    // The hook is registered only while the factory's call runs, and Shown makes the test fail if
    // no MIDI dialog appeared at all.
    std::unique_ptr<CStream> OpenWithDialog(UserAtDialog::Action action)
    {
        UserAtDialog user(std::move(action));
        std::unique_ptr<CStream> stream = CStreamFactory::Instance().OpenWithDialog(m_frame, -1);
        EXPECT_TRUE(user.Shown());
        return stream;
    }

    wxString m_path;
    wxFrame* m_frame = nullptr;
};
} // namespace

TEST_F(MidiDialog, FirstStartOpensNothingAndCancelChangesNothing)
{
    CPseudoTerminal pty("Twin");
    const TestSupport::VirtualDevices devices("Twin=" + pty.SlavePath() +
                                              ";Twin=/dev/null;Other=/dev/null");
    // With nothing saved, the factory still returns a stream, just one with no port open.
    std::unique_ptr<CStream> fromConfig = CStreamFactory::Instance().OpenFromConfig(nullptr, -1);
    ASSERT_NE(fromConfig, nullptr);
    EXPECT_FALSE(fromConfig->IsOpen());
    EXPECT_EQ(wxConfigBase::Get()->GetPath(), "/MIDI/Out");

    auto stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            EXPECT_EQ(dialog.GetTitle(), "MIDI Interfaces");
            EXPECT_EQ(dialog.GetId(), 10000);
            EXPECT_EQ(dialog.GetSize(), wxSize(400, 200));
            for (wxListBox* list : {InputList(dialog), OutputList(dialog)})
            {
                ASSERT_NE(list, nullptr);
                const std::vector<wxString> rows = Rows(list);
                // Expects at least the Disabled row plus the three virtual devices, which come
                // last in listed order with the twins kept as separate rows.
                ASSERT_GE(rows.size(), 4u);
                EXPECT_EQ(rows[0], "<Disabled>");
                EXPECT_EQ(std::vector<wxString>(rows.end() - 3, rows.end()),
                          (std::vector<wxString>{"Twin", "Twin", "Other"}));
                EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
            }
            ClickButton(dialog, wxID_CANCEL);
        });
    // Cancel gives no stream and writes no MIDI group into the file.
    EXPECT_EQ(stream, nullptr);
    std::unique_ptr<wxFileConfig> file(OpenFile());
    EXPECT_FALSE(file->HasGroup("/MIDI"));
}

TEST_F(MidiDialog, NameDifferingInCaseSelectsTheDeviceAndOkSavesItsRealName)
{
    CPseudoTerminal pty("Pellor Sim");
    // The remembered input differs from the device name only in case, while the output is spelt
    // exactly.
    Remember("pellor SIM", "Pellor Sim", 3);
    // Without the dialog the remembered spelling opens nothing.
    std::unique_ptr<CStream> fromConfig = CStreamFactory::Instance().OpenFromConfig(nullptr, -1);
    ASSERT_NE(fromConfig, nullptr);
    fromConfig.reset();

    auto stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            // The dialog matches the remembered names while ignoring case.
            EXPECT_EQ(InputList(dialog)->GetStringSelection(), "Pellor Sim");
            EXPECT_EQ(OutputList(dialog)->GetStringSelection(), "Pellor Sim");
            ClickButton(dialog, wxID_OK);
        });
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsOpen());
    const CMIDISettings saved = Saved();
    // OK saves the spelling of the listed device rather than the remembered one, and keeps the
    // buffer count.
    EXPECT_EQ(saved.inputName, "Pellor Sim");
    EXPECT_EQ(saved.outputName, "Pellor Sim");
    EXPECT_EQ(saved.bufferCount, 3);
    EXPECT_EQ(wxConfigBase::Get()->GetPath(), "/MIDI/Out");
}

TEST_F(MidiDialog, DisabledChosenByClickIsSavedAndSelectedNextTime)
{
    CPseudoTerminal pty("Pellor Sim");
    Remember("Pellor Sim", "Pellor Sim");

    auto stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            ClickFirstRow(OutputList(dialog));
            EXPECT_EQ(OutputList(dialog)->GetSelection(), 0);
            ClickButton(dialog, wxID_OK);
        });
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Saved().outputName, "<Disabled>");
    stream.reset();

    stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            // The saved Disabled name selects row 0 when the dialog opens again.
            EXPECT_EQ(OutputList(dialog)->GetSelection(), 0);
            ClickButton(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(stream, nullptr);
}

TEST_F(MidiDialog, OkWithoutSelectionSavesAnEmptyName)
{
    CPseudoTerminal pty("Pellor Sim");
    Remember("Gone", "Pellor Sim");

    auto stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            EXPECT_EQ(InputList(dialog)->GetSelection(), wxNOT_FOUND);
            ClickButton(dialog, wxID_OK);
        });
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsOpen()); // the output
    // OK with no input row selected saves an empty name. The next time, that name selects no row
    // at all, not Disabled.
    EXPECT_EQ(Saved().inputName, "");

    stream = OpenWithDialog(
        [](CDlgMIDI& dialog)
        {
            EXPECT_EQ(InputList(dialog)->GetSelection(), wxNOT_FOUND);
            ClickButton(dialog, wxID_CANCEL);
        });
}

TEST_F(MidiDialog, StreamWithoutTargetPostsToTheTopWindow)
{
    CPseudoTerminal pty("Pellor Sim");
    CMIDISettings settings;
    settings.inputName = "Pellor Sim";
    bool received = false;
    m_frame->Bind(wxEventTypeTag<Tamlo::MIDI::CEventSysEx>(Tamlo::MIDI::EVT_MIDI_SYSEX),
                  [&](Tamlo::MIDI::CEventSysEx&) { received = true; });
    // With no target handler given, the stream's events go to the application's top window, which
    // is the fixture's frame.
    std::unique_ptr<CStream> stream =
        CStreamFactory::Instance().CreateStream(settings, nullptr, -1);
    // Bytes written through the pseudo terminal reach the stream's input as one framed SysEx, and
    // the loop runs until the event has arrived.
    pty.Write({0xF0, 0x01, 0xF7});
    EXPECT_TRUE(TestSupport::RunEventLoopUntil([&] { return received; }));
}
