#pragma once

#include <wx/string.h>

namespace Tamlo::MIDI
{
class CMIDIIn;
class CMIDIOut;
class IMIDIIn;
class IMIDIOut;

// Device names by index, as the driver reports them (empty when the query
// fails), and the number of devices.
int GetInputDeviceCount();
int GetOutputDeviceCount();
wxString GetInputDeviceName(int index);
wxString GetOutputDeviceName(int index);

// The index of the first device with exactly this name (letter case counts,
// nothing trimmed), or -1.
int FindInputDevice(const wxString& name);
int FindOutputDevice(const wxString& name);

// Opens the device with this name, with the sink when one is given; the
// caller owns the result. Null when no device has the name or it cannot be
// opened.
CMIDIIn* OpenInputDevice(const wxString& name, IMIDIIn* sink);
CMIDIOut* OpenOutputDevice(const wxString& name, IMIDIOut* sink);
} // namespace Tamlo::MIDI
