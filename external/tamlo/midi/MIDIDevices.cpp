/*
 * Finds and opens WinMM MIDI devices by name. Names are read for each index from the capability
 * query, Find returns the first index whose name matches exactly, and Open builds the device
 * object, turning a failed open into null.
 */
#include "tamlo/midi/MIDIDevices.h"

#include "tamlo/midi/CMIDIIn.h"
#include "tamlo/midi/CMIDIOut.h"
#include "tamlo/midi/XMMBase.h"

namespace Tamlo::MIDI
{
namespace
{
template <typename Caps> wxString NameOf(int index, MMRESULT (*query)(UINT_PTR, Caps*, UINT))
{
    // The zeroed caps give an empty name when the query writes nothing.
    Caps caps = {};
    query(UINT_PTR(index), &caps, sizeof caps);
    // Forcing the last character to 0 keeps the name within the array even when the driver fills
    // all of it.
    caps.szPname[MAXPNAMELEN - 1] = 0;
    return wxString(caps.szPname);
}

int Find(const wxString& name, int count, wxString (*nameOf)(int))
{
    for (int index = 0; index < count; ++index)
        if (nameOf(index) == name)
            return index;
    return -1;
}

// Opens the device of the name; a failed open is caught, its text fetched
// and dropped, and the result is null.
template <typename Device, typename Sink> Device* Open(int index, Sink* sink)
{
    // -1 is Find's result for a name that no device has.
    if (index < 0)
        return nullptr;
    try
    {
        // With a sink the device is opened with the callback; without one it is opened with no
        // callback.
        return sink ? new Device(UINT(index), sink) : new Device(UINT(index));
    }
    catch (const XMMBase<Device>& error)
    {
        wxString text;
        error.GetErrorText(text);
        return nullptr;
    }
}
} // namespace

int GetInputDeviceCount()
{
    // The driver's unsigned count is cast to int to match the signed indices used here.
    return int(midiInGetNumDevs());
}

int GetOutputDeviceCount()
{
    return int(midiOutGetNumDevs());
}

wxString GetInputDeviceName(int index)
{
    return NameOf<MIDIINCAPSW>(index, &midiInGetDevCapsW);
}

wxString GetOutputDeviceName(int index)
{
    return NameOf<MIDIOUTCAPSW>(index, &midiOutGetDevCapsW);
}

int FindInputDevice(const wxString& name)
{
    return Find(name, GetInputDeviceCount(), &GetInputDeviceName);
}

int FindOutputDevice(const wxString& name)
{
    return Find(name, GetOutputDeviceCount(), &GetOutputDeviceName);
}

CMIDIIn* OpenInputDevice(const wxString& name, IMIDIIn* sink)
{
    return Open<CMIDIIn>(FindInputDevice(name), sink);
}

CMIDIOut* OpenOutputDevice(const wxString& name, IMIDIOut* sink)
{
    return Open<CMIDIOut>(FindOutputDevice(name), sink);
}
} // namespace Tamlo::MIDI
