#include "app/CMidiConnection.h"

#include "tamlo/midi/CMIDISettings.h"
#include "tamlo/midi/CStream.h"
#include "tamlo/midi/dialog/CStreamFactory.h"
#include "tamlo/port/CPortMIDI.h"

namespace
{
// The instrument's SysEx device id.
constexpr std::uint8_t kDeviceId = 0x1A;
} // namespace

CMidiConnection::CMidiConnection()
    : m_factory(Tamlo::MIDI::CStreamFactory::Instance()),
      m_port(std::make_unique<Tamlo::Port::CPortMIDI>(kDeviceId))
{
}

CMidiConnection::~CMidiConnection()
{
    CloseStream();
    m_port.reset();
}

bool CMidiConnection::IsOpen() const
{
    return m_stream && m_stream->IsOpen();
}

void CMidiConnection::CloseStream()
{
    // The port must never send through a stream that is gone.
    m_port->SetStream(nullptr);
    m_stream.reset();
}

void CMidiConnection::SetStream(std::unique_ptr<Tamlo::MIDI::CStream> stream)
{
    CloseStream();
    m_stream = std::move(stream);
    m_port->SetStream(m_stream.get());
    // What is known holds for the instrument on these ports only.
    Tamlo::MIDI::CMIDISettings remembered;
    remembered.Load();
    if (remembered.inputName != m_inputName || remembered.outputName != m_outputName)
        m_record.Forget();
    m_inputName = remembered.inputName;
    m_outputName = remembered.outputName;
}

void CMidiConnection::OpenFromConfig()
{
    // A raw MIDI port opens for one file at a time: the stream open on the
    // same ports must be closed before they open again.
    CloseStream();
    SetStream(m_factory.OpenFromConfig(m_port.get(), -1));
}

// The dialog remembers the ports chosen whenever it opens a stream.
bool CMidiConnection::OpenWithDialog()
{
    CloseStream();
    std::unique_ptr<Tamlo::MIDI::CStream> chosen = m_factory.OpenWithDialog(m_port.get(), -1);
    if (!chosen)
        return false;
    SetStream(std::move(chosen));
    return true;
}
