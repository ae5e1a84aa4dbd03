#pragma once

#include <optional>
#include <utility>

namespace TestSupport
{
// Puts a value in the place of an environment variable the program reads,
// through the reader's Override function, and puts back what stood there
// before when it goes. Tests use these instead of setenv; the README's
// paragraph on tests says why.
//
//   ScopedOverride<&Tamlo::MIDI::Platform::CDeviceList::OverrideVirtualDevices>
//       devices("Sim=" + path);                           // PELLOR_MIDI_DEVICES
//   ScopedOverride<&Tamlo::FS::CPrivateTempFolder::OverrideSystemFolder>
//       temp(folder.Path());                              // TMPDIR
//   ScopedOverride<&Tamlo::CApplication::OverrideConfigDir> config(dir);  // XDG_CONFIG_HOME
//   ScopedOverride<&CProgressLog::OverridePath> log(path);  // PELLOR_PROGRESS_LOG
template <auto Override> class ScopedOverride
{
    using Stored = decltype(Override(std::nullopt));

public:
    explicit ScopedOverride(typename Stored::value_type value)
        : m_before(Override(std::move(value)))
    {
    }
    ~ScopedOverride() { Override(std::move(m_before)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Stored m_before;
};
} // namespace TestSupport
