/*
 * Fixture for main-window tests: the suite loads image and XRC handlers once, each test starts on
 * settings read from its own folder, and TearDown closes the window before the simulator stops and
 * settings and virtual devices go. StartInstrument must come before Open for a connected window,
 * since it saves the simulator's device as both ports.
 */
#include "MainWindow.h"

#include "app/CApp.h"
#include "app/CFrmMain.h"
#include "resources/Resources.h"
#include "tamlo/app/CApplication.h"
#include "tamlo/midi/CMIDISettings.h"

#include "event_loop.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/image.h>

#include <fstream>

using TestSupport::RunEventLoopFor;
using TestSupport::RunEventLoopUntil;

void MainWindow::SetUpTestSuite()
{
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
    InitXmlResource();
}

void MainWindow::SetUp()
{
    wxTheApp->SetVendorName("Orvane");
    wxTheApp->SetAppName("Pellor Manager");
    // Set hands back the settings it replaces; deleting them drops anything cached from an earlier
    // test.
    delete wxConfigBase::Set(Tamlo::CApplication::CreateSettings("Pellor Manager"));
}

void MainWindow::TearDown()
{
    // The window closes first, while the simulator it is connected to still runs.
    Close();
    m_simulator.reset();
    delete wxConfigBase::Set(nullptr);
    m_devices.reset();
}

void MainWindow::StartInstrument(std::vector<std::string> arguments)
{
    m_simulator =
        std::make_unique<TestSupport::SimulatorProcess>(PELLOR_SIM_PROGRAM, std::move(arguments));
    const std::string entry = m_simulator->DeviceEntry();
    // rfind from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(entry.rfind("Pellor Sim=", 0), 0u) << entry;
    m_devices.emplace(entry);
    Tamlo::MIDI::CMIDISettings settings;
    settings.inputName = settings.outputName = "Pellor Sim";
    settings.Save();
}

CFrmMain& MainWindow::Open(std::vector<std::string> arguments)
{
    // argv needs the program name first and a terminating null; its pointers stay valid because
    // arguments outlives the call.
    arguments.insert(arguments.begin(), "pellor-manager");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_frame = CApp::CreateMainFrame(int(arguments.size()), argv.data(), wxSize(100, 50), m_timing);
    if (!m_frame)
        throw std::runtime_error("no main window");
    return *m_frame;
}

CFrmMain& MainWindow::OpenConnected()
{
    CFrmMain& frame = Open();
    EXPECT_TRUE(RunEventLoopUntil([&] { return frame.IsConnected(); }));
    return frame;
}

void MainWindow::Close()
{
    if (!m_frame)
        return;
    m_frame->Close();
    m_frame = nullptr;
    RunEventLoopFor(50);
}

std::vector<std::string> MainWindow::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_log.fn_str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int MainWindow::CountLog(const std::string& line) const
{
    int count = 0;
    for (const std::string& l : LogLines())
        count += l == line ? 1 : 0;
    return count;
}

wxString MainWindow::SavedWorkingDir()
{
    // Read back from the file, as the next start would.
    delete wxConfigBase::Set(Tamlo::CApplication::CreateSettings("Pellor Manager"));
    wxConfigBase::Get()->SetPath("/MIDI/Out/");
    wxString folder = "<none>";
    wxConfigBase::Get()->Read("WorkingDir", &folder);
    return folder;
}
