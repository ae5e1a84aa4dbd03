#pragma once

#include "CInstrument.h"

#include "kivra/port/CPortMIDIBase.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <deque>

namespace Sim
{
// An in-process MIDI port wired to an instrument model. What the host sends
// goes to the model at once; the model's answers come back later, each as
// an event of its own and never from inside the send, through
// CPortMIDIBase::Receive as the real port delivers them.
class CSimulatedPort : public Kivra::Port::CPortMIDIBase
{
public:
    explicit CSimulatedPort(CInstrument& instrument,
                            std::uint8_t deviceId = CInstrument::kDeviceId);
    ~CSimulatedPort() override;

    // Like a port whose MIDI output is not open: sends go nowhere and return -1.
    void SetOutputOpen(bool open) { m_OutputOpen = open; }

    // Hands bytes to the host as if the instrument had sent them.
    void Inject(const Bytes& message,
                std::chrono::microseconds delay = std::chrono::microseconds(0));

    // Answers not yet handed to the host.
    std::size_t Pending() const { return m_Pending.size(); }
    std::size_t Delivered() const { return m_Delivered; }

    int Send(Kivra::Port::CProtocolBase* protocol, Kivra::CBitStreamO& stream) override;
    int SendAsync(Kivra::Port::CProtocolBase* protocol, Kivra::CBitStreamO& stream) override;
    const char* GetErrorText(Kivra::Port::EPortError code) const override;

private:
    struct PendingMessage
    {
        std::chrono::steady_clock::time_point due;
        Bytes bytes;
    };

    int Forward(const Kivra::CBitStreamO& stream);
    void Arm();
    void DeliverNext();

    CInstrument& m_Instrument;
    bool m_OutputOpen = true;
    int m_NextSendId = 1;
    std::size_t m_Delivered = 0;
    // Sorted by due time; equal times keep their order, as on one wire.
    std::deque<PendingMessage> m_Pending;
    bool m_DeliveryQueued = false;
    wxEvtHandler m_Events;
    wxTimer m_Timer;
};
} // namespace Sim
