// The main window's MIDI connection keeps the request the last program-dump
// handler left unanswered while the same ports are opened again (Test, a
// Setup dialog cancelled or ended on them), and forgets it when others are.
#include "app/CMidiConnection.h"
#include "tamlo/midi/CMIDISettings.h"

#include "MainWindow.h"
#include "dialog_answer.h"

#include <gtest/gtest.h>

namespace
{
using Protocol::ProgDump::Awaiting;
using Protocol::ProgDump::UnansweredRequest;

class MidiConnection : public MainWindow
{
};
} // namespace

TEST_F(MidiConnection, KeepsTheUnansweredRequestWhileTheSamePortsAreOpened)
{
    StartInstrument({"--instant"});
    CMidiConnection connection;
    connection.OpenFromConfig();
    ASSERT_TRUE(connection.IsOpen());
    connection.GetUnanswered() = UnansweredRequest{Awaiting::KitAck, 0x40, 49};

    connection.OpenFromConfig(); // Test
    EXPECT_TRUE(connection.GetUnanswered().has_value());
    {
        TestSupport::DialogAnswers user;
        user.Then(TestSupport::EndWith(wxID_CANCEL));
        EXPECT_FALSE(connection.OpenWithDialog());
        connection.OpenFromConfig(); // as Setup does when the dialog was cancelled
        user.Then(TestSupport::EndWith(wxID_OK));
        EXPECT_TRUE(connection.OpenWithDialog());
        EXPECT_EQ(user.Shown(), 2);
    }
    ASSERT_TRUE(connection.IsOpen());
    ASSERT_TRUE(connection.GetUnanswered().has_value());
    EXPECT_EQ(connection.GetUnanswered()->program, 49);

    // Other ports, as the dialog remembers them when it opens them.
    for (const char* input : {"Pellor Sim", "Other"})
    {
        connection.GetUnanswered() = UnansweredRequest{Awaiting::KitAck, 0x40, 49};
        Tamlo::MIDI::CMIDISettings other;
        other.inputName = input;
        other.outputName = "Other";
        other.Save();
        connection.OpenFromConfig();
        EXPECT_FALSE(connection.GetUnanswered().has_value()) << input;
    }
}
