#pragma once

class CFrmMain;

#include "app/CProgressLog.h"
#include "protocol/TransmitTiming.h"
#include "tamlo/app/CApplication.h"

#include "scoped_override.h"
#include "simulator_process.h"
#include "system_temp_folder.h"
#include "unpaced_timing.h"
#include "virtual_devices.h"
#include "xrc_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The control of that XRC name and class in the window; throws when missing.
template <class T> T& Control(wxWindow& window, const char* name)
{
    T* control = TestSupport::FindControl<T>(window, name);
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return *control;
}

// The main window made as the program makes it, in a private settings
// folder and temporary folder, with the simulator program as its remembered
// MIDI device and its progress log (PELLOR_PROGRESS_LOG) to read what it
// showed.
class MainWindow : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and remembers its device as both MIDI ports.
    void StartInstrument(std::vector<std::string> arguments);
    // Makes the window as the program does at start-up.
    CFrmMain& Open(std::vector<std::string> arguments = {});
    CFrmMain& OpenConnected();
    // Closes the window as the user does and lets the toolkit delete it.
    void Close();

    std::vector<std::string> LogLines() const;
    int CountLog(const std::string& line) const;
    // Read back from the settings file, as the next start would.
    wxString SavedWorkingDir();

    static constexpr TransmitTiming kTiming = TestSupport::UnpacedTiming();
    // The window's, from the next Open on.
    TransmitTiming m_timing = kTiming;
    TestSupport::SystemTempFolder m_home;
    // In the places of XDG_CONFIG_HOME and PELLOR_PROGRESS_LOG.
    TestSupport::ScopedOverride<&Tamlo::CApplication::OverrideConfigDir> m_configDir{m_home /
                                                                                     "config"};
    wxString m_log = m_home / "progress.log";
    TestSupport::ScopedOverride<&CProgressLog::OverridePath> m_logPath{m_log};
    std::unique_ptr<TestSupport::SimulatorProcess> m_simulator;
    std::optional<TestSupport::VirtualDevices> m_devices;
    CFrmMain* m_frame = nullptr;
};
