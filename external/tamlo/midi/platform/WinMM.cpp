/*
 * Implements the WinMM MIDI functions over CDeviceList and the two device classes. Device counts,
 * capabilities and opens each run a fresh scan, so an index means a position in the lists as they
 * stand at that call. An open checks the flags and the index, opens the device file, and starts
 * the device object whose pointer becomes the handle. Close asks the object to stop and deletes it
 * only when that succeeds. Header, buffer, start and reset calls forward to the object after a
 * null-handle check.
 */
#include "tamlo/midi/platform/WinMM.h"

#include "tamlo/midi/platform/CDeviceFile.h"
#include "tamlo/midi/platform/CDeviceList.h"
#include "tamlo/midi/platform/CInputDevice.h"
#include "tamlo/midi/platform/COutputDevice.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <utility>
#include <vector>

using Tamlo::MIDI::Platform::CDeviceBase;
using Tamlo::MIDI::Platform::CDeviceFile;
using Tamlo::MIDI::Platform::CDeviceList;
using Tamlo::MIDI::Platform::CInputDevice;
using Tamlo::MIDI::Platform::COutputDevice;
using Tamlo::MIDI::Platform::DeviceEntry;

namespace
{
template <typename Caps> void FillName(const DeviceEntry& entry, Caps& caps)
{
    // Longer names are cut to fit, as the record has room for 31 characters.
    const std::size_t count = std::min<std::size_t>(entry.name.size(), MAXPNAMELEN - 1);
    std::memcpy(caps.szPname, entry.name.data(), count * sizeof(WCHAR));
    caps.szPname[count] = 0;
}

MMRESULT CheckOpenFlags(DWORD_PTR callback, DWORD flags)
{
    const DWORD type = flags & CALLBACK_TYPEMASK;
    // Only no callback or a function callback is served; window, thread and event kinds are
    // refused.
    if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    if (type == CALLBACK_FUNCTION && callback == 0)
        return MMSYSERR_INVALPARAM;
    // MMSYSERR_NOERROR is zero, which lets callers test the result directly as a condition.
    return MMSYSERR_NOERROR;
}

// The open of either direction: the device of the index, its file, and the
// device object with its thread.
template <typename Device>
MMRESULT OpenDevice(Device*& handle, const std::vector<DeviceEntry>& devices, bool forInput,
                    UINT index, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    // Nulled first, so every failed open leaves the caller's handle null.
    handle = nullptr;
    if (const MMRESULT refused = CheckOpenFlags(callback, flags))
        return refused;
    // The index is checked against the list just scanned, not against an earlier one.
    if (index >= devices.size())
        return MMSYSERR_BADDEVICEID;
    const DeviceEntry& entry = devices[index];
    CDeviceFile file;
    // A virtual device is one file for both directions.
    const int access = entry.isVirtual ? O_RDWR : forInput ? O_RDONLY : O_WRONLY;
    if (const MMRESULT opened = file.Open(entry.path, access, forInput))
        return opened;
    const bool withCallback = (flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION;
    // Under CALLBACK_NULL the callback value is dropped, so a nonzero dwCallback is never called.
    handle = Device::Open(std::move(file), withCallback ? callback : 0, instance);
    // A null device means the allocation or the thread start failed; both are reported as
    // MMSYSERR_NOMEM.
    return handle ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
}

MMRESULT ErrorText(MMRESULT error, LPWSTR text, UINT length)
{
    const wchar_t* message = nullptr;
    switch (error)
    {
    case MMSYSERR_NOERROR:
        message = L"The command completed successfully.";
        break;
    case MMSYSERR_ERROR:
        message = L"The MIDI device could not be used.";
        break;
    case MMSYSERR_BADDEVICEID:
        message = L"There is no MIDI device with this number.";
        break;
    case MMSYSERR_ALLOCATED:
        message = L"The MIDI device is already in use by another program.";
        break;
    case MMSYSERR_INVALHANDLE:
        message = L"The MIDI device handle is not valid.";
        break;
    case MMSYSERR_NOMEM:
        message = L"There is not enough memory for the MIDI device.";
        break;
    case MMSYSERR_INVALFLAG:
        message = L"The open flags are not supported.";
        break;
    case MMSYSERR_INVALPARAM:
        message = L"A parameter is not valid.";
        break;
    case MIDIERR_UNPREPARED:
        message = L"The buffer has not been prepared.";
        break;
    case MIDIERR_STILLPLAYING:
        message = L"The buffer is still queued.";
        break;
    case MIDIERR_NODEVICE:
        message = L"The MIDI device is missing or is not a MIDI port.";
        break;
    default:
        // An unknown code is refused before the buffer is looked at.
        return MMSYSERR_BADERRNUM;
    }
    if (!text || length == 0)
        return MMSYSERR_INVALPARAM;
    // The copy is cut to length - 1 characters to leave room for the zero: with length 10, the
    // first nine characters are copied.
    const std::size_t count = std::min<std::size_t>(std::wcslen(message), length - 1);
    std::wmemcpy(text, message, count);
    text[count] = 0;
    return MMSYSERR_NOERROR;
}
} // namespace

UINT midiInGetNumDevs()
{
    // Each call scans anew, so a device plugged in between calls changes the count.
    return UINT(CDeviceList::Scan().Inputs().size());
}

UINT midiOutGetNumDevs()
{
    return UINT(CDeviceList::Scan().Outputs().size());
}

MMRESULT midiInGetDevCapsW(UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic)
{
    // Only szPname is written; the record's other fields keep whatever the caller put there.
    if (!pmic || cbmic < sizeof(MIDIINCAPSW))
        return MMSYSERR_INVALPARAM;
    const CDeviceList list = CDeviceList::Scan();
    if (uDeviceID >= list.Inputs().size())
        return MMSYSERR_BADDEVICEID;
    FillName(list.Inputs()[uDeviceID], *pmic);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc)
{
    if (!pmoc || cbmoc < sizeof(MIDIOUTCAPSW))
        return MMSYSERR_INVALPARAM;
    const CDeviceList list = CDeviceList::Scan();
    if (uDeviceID >= list.Outputs().size())
        return MMSYSERR_BADDEVICEID;
    FillName(list.Outputs()[uDeviceID], *pmoc);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInGetErrorTextW(MMRESULT mmrError, LPWSTR pszText, UINT cchText)
{
    return ErrorText(mmrError, pszText, cchText);
}

MMRESULT midiOutGetErrorTextW(MMRESULT mmrError, LPWSTR pszText, UINT cchText)
{
    return ErrorText(mmrError, pszText, cchText);
}

MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen)
{
    if (!phmi)
        return MMSYSERR_INVALPARAM;
    return OpenDevice(*phmi, CDeviceList::Scan().Inputs(), true, uDeviceID, dwCallback, dwInstance,
                      fdwOpen);
}

MMRESULT midiInClose(HMIDIIN hmi)
{
    if (!hmi)
        return MMSYSERR_INVALHANDLE;
    // When Close fails, the object is not deleted and the handle stays valid.
    if (!hmi->Close())
        return MMSYSERR_ERROR;
    delete hmi;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    // Preparing needs only the header, so the handle is merely checked for null.
    return hmi ? CDeviceBase::Prepare(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    return hmi ? hmi->Unprepare(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    return hmi ? hmi->AddBuffer(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInStart(HMIDIIN hmi)
{
    if (!hmi)
        return MMSYSERR_INVALHANDLE;
    // Time stamps given to callbacks count milliseconds from this call.
    hmi->StartInput();
    return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN hmi)
{
    if (!hmi)
        return MMSYSERR_INVALHANDLE;
    // Stopping first makes the reading thread drop incoming bytes while the queued buffers are
    // handed back.
    hmi->StopInput();
    hmi->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen)
{
    if (!phmo)
        return MMSYSERR_INVALPARAM;
    return OpenDevice(*phmo, CDeviceList::Scan().Outputs(), false, uDeviceID, dwCallback,
                      dwInstance, fdwOpen);
}

MMRESULT midiOutClose(HMIDIOUT hmo)
{
    if (!hmo)
        return MMSYSERR_INVALHANDLE;
    if (!hmo->Close())
        return MMSYSERR_ERROR;
    delete hmo;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return hmo ? CDeviceBase::Prepare(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return hmo ? hmo->Unprepare(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return hmo ? hmo->LongMsg(pmh, cbmh) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    if (!hmo)
        return MMSYSERR_INVALHANDLE;
    hmo->Reset();
    return MMSYSERR_NOERROR;
}
