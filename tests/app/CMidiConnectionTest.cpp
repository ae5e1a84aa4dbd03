// The main window's MIDI connection keeps what it knows of the instrument,
// answers owed to it among them, while the same ports are opened again
// (Test, a Setup dialog cancelled or ended on them), and forgets it when
// others are.
#include "app/CMidiConnection.h"
#include "tamlo/midi/CMIDISettings.h"

#include "MainWindow.h"
#include "dialog_answer.h"

#include <gtest/gtest.h>

namespace
{
using Protocol::ProgDump::Awaiting;
using Protocol::ProgDump::CInstrumentRecord;

void Owe(CInstrumentRecord& record)
{
    const auto now = CInstrumentRecord::Clock::now();
    record.Owe({Awaiting::KitAck, 0x40, 49}, now);
}

class MidiConnection : public MainWindow
{
};
} // namespace

TEST_F(MidiConnection, KeepsWhatItKnowsWhileTheSamePortsAreOpened)
{
    StartInstrument({"--instant"});
    CMidiConnection connection;
    connection.OpenFromConfig();
    ASSERT_TRUE(connection.IsOpen());
    Owe(connection.GetRecord());

    connection.OpenFromConfig(); // Test
    EXPECT_EQ(connection.GetRecord().GetOwed().size(), 1u);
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
    ASSERT_EQ(connection.GetRecord().GetOwed().size(), 1u);
    EXPECT_EQ(connection.GetRecord().GetOwed()[0].request.program, 49);

    // Other ports, as the dialog remembers them when it opens them.
    for (const char* input : {"Pellor Sim", "Other"})
    {
        Owe(connection.GetRecord());
        Tamlo::MIDI::CMIDISettings other;
        other.inputName = input;
        other.outputName = "Other";
        other.Save();
        connection.OpenFromConfig();
        EXPECT_TRUE(connection.GetRecord().GetOwed().empty()) << input;
    }
}
