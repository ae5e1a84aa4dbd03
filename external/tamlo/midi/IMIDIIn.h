#pragma once

#include "tamlo/midi/platform/WinMM.h"

namespace Tamlo::MIDI
{
// Receives the messages of an open MIDI input on the driver's thread.
// Objects are never deleted through this interface.
class IMIDIIn
{
public:
    virtual void OnOpen() = 0;
    virtual void OnClose() = 0;
    virtual void OnData(unsigned char status, unsigned char data1, unsigned char data2,
                        DWORD timeStamp) = 0;
    virtual void OnMoreData(unsigned char status, unsigned char data1, unsigned char data2,
                            DWORD timeStamp) = 0;
    virtual void OnError(unsigned char status, unsigned char data1, unsigned char data2,
                         DWORD timeStamp) = 0;
    virtual void OnLongData(MIDIHDR* header, DWORD timeStamp) = 0;
    virtual void OnLongError(MIDIHDR* header, DWORD timeStamp) = 0;

protected:
    ~IMIDIIn() = default;
};
} // namespace Tamlo::MIDI
