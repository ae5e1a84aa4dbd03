#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Tamlo::MIDI::Platform
{
// One MIDI device the layer can open: an ALSA raw MIDI port or a virtual
// device of PELLOR_MIDI_DEVICES.
struct DeviceEntry
{
    std::wstring name;
    std::string path;
    bool input = false;
    bool output = false;
    bool isVirtual = false;
};

// The devices in index order: ALSA raw MIDI ports by card and device number,
// then the virtual devices in the order in which they are listed.
class CDeviceList
{
public:
    // Scans the system: /dev/snd, /proc/asound and PELLOR_MIDI_DEVICES.
    static CDeviceList Scan();
    // Scans the given folders and list (a PELLOR_MIDI_DEVICES value, may be
    // null); what Scan does with the system's.
    static CDeviceList Scan(const std::string& devDir, const std::string& procDir,
                            const char* virtualDevices);
    // Puts a list in the place of PELLOR_MIDI_DEVICES for Scan, or, given
    // nothing, the variable again; returns the list that stood there. A seam
    // for tests; the README says why they do not set the environment.
    static std::optional<std::string> OverrideVirtualDevices(std::optional<std::string> list);

    const std::vector<DeviceEntry>& Inputs() const { return m_inputs; }
    const std::vector<DeviceEntry>& Outputs() const { return m_outputs; }

private:
    void Add(DeviceEntry entry);

    std::vector<DeviceEntry> m_inputs;
    std::vector<DeviceEntry> m_outputs;
};

// "midiC<card>D<device>", the name of a raw MIDI port's file, gives true
// and the two numbers.
bool ParseRawMidiName(const std::string& name, unsigned& card, unsigned& device);

// Decodes UTF-8; each malformed byte becomes U+FFFD.
std::wstring DecodeUtf8(const std::string& text);
} // namespace Tamlo::MIDI::Platform
