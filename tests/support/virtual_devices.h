#pragma once

#include "tamlo/midi/platform/CDeviceList.h"

#include "scoped_override.h"

namespace TestSupport
{
// The MIDI layer's virtual devices while it lives, listed as in
// PELLOR_MIDI_DEVICES ("NAME=PATH;NAME=PATH"), in the place of that variable.
using VirtualDevices = ScopedOverride<&Tamlo::MIDI::Platform::CDeviceList::OverrideVirtualDevices>;
} // namespace TestSupport
