#pragma once

#include "protocol/progdump/CInstrumentRecord.h"

#include <wx/string.h>

#include <memory>

namespace Tamlo::MIDI
{
class CStream;
class CStreamFactory;
} // namespace Tamlo::MIDI
namespace Tamlo::Port
{
class CPortMIDI;
}

// The main window's MIDI connection: the open stream, if any, and the port
// that frames through it. The port lives as long as the connection; the
// stream is replaced whenever the user chooses ports. It also keeps what is
// known of the instrument on its ports, answers still owed to it among them:
// kept while the same ports are opened again, forgotten when others are
// chosen.
class CMidiConnection
{
public:
    CMidiConnection();
    // The stream goes before the port, which only refers to it.
    ~CMidiConnection();
    CMidiConnection(const CMidiConnection&) = delete;
    CMidiConnection& operator=(const CMidiConnection&) = delete;

    Tamlo::Port::CPortMIDI& GetPort() const { return *m_port; }
    Tamlo::MIDI::CStream* GetStream() const { return m_stream.get(); }
    bool IsOpen() const;

    // Closes the stream, if any; the port sends nowhere until the next one.
    void CloseStream();
    // Closes the stream, if any, and opens the remembered ports. Keeps the
    // new stream (open or not) unless none could be made at all.
    void OpenFromConfig();
    // Shows the MIDI port dialog; false when the user cancelled it.
    bool OpenWithDialog();

    Protocol::ProgDump::CInstrumentRecord& GetRecord() { return m_record; }

private:
    // Takes the stream opened on the remembered ports.
    void SetStream(std::unique_ptr<Tamlo::MIDI::CStream> stream);

    Tamlo::MIDI::CStreamFactory& m_factory;
    std::unique_ptr<Tamlo::MIDI::CStream> m_stream;
    std::unique_ptr<Tamlo::Port::CPortMIDI> m_port;
    // The input and output port names the last stream was opened on.
    wxString m_inputName;
    wxString m_outputName;
    Protocol::ProgDump::CInstrumentRecord m_record;
};
