// Feeds arbitrary bytes to CPortMIDIBase::Receive as one received SysEx
// message, with the control and program-dump protocols attached. Every
// decoded message is written again, so the handlers read all that the
// message says it holds.

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/port/CPortMIDIBase.h"
#include "kivra/protocol/ctrl/CCtrlBase.h"
#include "kivra/protocol/ctrl/CCtrlMessages.h"
#include "kivra/protocol/progdump/CProgDumpBase.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include <cstddef>
#include <cstdint>

using namespace Kivra;
using namespace Kivra::Protocol;

namespace
{

// Written through volatile, so the sums of rewritten bytes, and with them the work that produced
// them, are not optimised away.
volatile uint32_t g_sink;

// Rewrites a copy, so the handler's const message is left as it was; the first length bytes of the
// frame are summed into the sink.
template <class Msg> void WriteAgain(const Msg& msg)
{
    Msg copy = msg;
    uint8_t frame[512];
    // The capacity is given in bits: 512 bytes are 4096.
    CBitStreamO stream(frame, sizeof frame * 8);
    const int length = copy.Write(stream);
    for (int i = 0; i < length; ++i)
        g_sink = g_sink + frame[i];
}

// Sends go nowhere: Send reports 1 and SendAsync 0 without touching any device, and no error has
// any text.
class CFuzzPort : public Port::CPortMIDIBase
{
public:
    using CPortMIDIBase::CPortMIDIBase;
    int Send(Port::CProtocolBase*, CBitStreamO&) override { return 1; }
    int SendAsync(Port::CProtocolBase*, CBitStreamO&) override { return 0; }
    const char* GetErrorText(Port::EPortError) const override { return ""; }
};

class CFuzzCtrl : public Ctrl::CCtrlBase
{
public:
    using CCtrlBase::CCtrlBase;
    void OnReqSetSerial(const Ctrl::CReqSetSerial& msg) override { WriteAgain(msg); }
    void OnQryVersionSpec(const Ctrl::CQryVersionSpec& msg) override { WriteAgain(msg); }
    void OnReqBoot(const Ctrl::CReqBoot& msg) override { WriteAgain(msg); }
    void OnReqReboot(const Ctrl::CReqReboot& msg) override { WriteAgain(msg); }
    void OnQryProtocol(const Ctrl::CQryProtocol& msg) override { WriteAgain(msg); }
    void OnQryVersion(const Ctrl::CQryVersion& msg) override { WriteAgain(msg); }
    void OnAckSetSerial(const Ctrl::CAckSetSerial& msg) override { WriteAgain(msg); }
    void OnRpyVersionSpec(const Ctrl::CRpyVersionSpec& msg) override { WriteAgain(msg); }
    void OnRpyVersion(const Ctrl::CRpyVersion& msg) override { WriteAgain(msg); }
    void OnRpyProtocol(const Ctrl::CRpyProtocol& msg) override
    {
        // Asks the decoded reply about entry 8, adding the answers to the sink so both lookups run
        // on whatever was received.
        g_sink = g_sink + msg.IsPresent(8) + msg.GetVersion(8);
        WriteAgain(msg);
    }
};

class CFuzzProgDump : public ProgDump::CProgDumpBase
{
public:
    // The version picks the data layout the messages are read with; the rigs below pass 5 and 4.
    CFuzzProgDump(Port::CPortBase* port, uint32_t version) : CProgDumpBase(port, 300, 0x0B, version)
    {
    }
    void OnReqSendCC(const ProgDump::CReqSendCC& msg) override { WriteAgain(msg); }
    void OnQryPerfFile(const ProgDump::CQryPerf_File& msg) override { WriteAgain(msg); }
    void OnQryPerfEditBuffer(const ProgDump::CQryPerf_EditBuffer& msg) override { WriteAgain(msg); }
    void OnQryPatchFile(const ProgDump::CQryPatch_File& msg) override { WriteAgain(msg); }
    void OnQryPatchEditBuffer(const ProgDump::CQryPatch_EditBuffer& msg) override
    {
        WriteAgain(msg);
    }
    void OnDtaPerfFile(const ProgDump::CDtaPerf_File& msg) override { WriteAgain(msg); }
    void OnDtaPerfEditBuffer(const ProgDump::CDtaPerf_EditBuffer& msg) override { WriteAgain(msg); }
    void OnDtaPatchFile(const ProgDump::CDtaPatch_File& msg) override { WriteAgain(msg); }
    void OnDtaPatchEditBuffer(const ProgDump::CDtaPatch_EditBuffer& msg) override
    {
        WriteAgain(msg);
    }
    void OnAckPerfFile(const ProgDump::CAckPerf_File& msg) override { WriteAgain(msg); }
    void OnAckPatchFile(const ProgDump::CAckPatch_File& msg) override { WriteAgain(msg); }
};

// One port with both protocols, as the program attaches them.
struct Rig
{
    // Members are built in declaration order, so the port exists before either protocol takes its
    // address.
    Rig(uint8_t deviceId, uint32_t progDumpVersion)
        : port(deviceId), ctrl(&port), progDump(&port, progDumpVersion)
    {
        port.Attach(&ctrl);
        port.Attach(&progDump);
    }
    // Both protocols detach, in reverse order of attaching, before the members' destructors run.
    ~Rig()
    {
        port.Detach(&progDump);
        port.Detach(&ctrl);
    }

    // Declared first so that it is built first and destroyed last.
    CFuzzPort port;
    CFuzzCtrl ctrl;
    CFuzzProgDump progDump;
};

} // namespace

// The rigs are static, so one port pair and its protocols live through every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The instrument's port with the current data layout, and a port that
    // listens to every device with the legacy layout.
    static Rig current(0x1A, 5);
    static Rig legacy(0x7F, 4);
    // Bigger inputs are skipped: 1 MiB is 8,388,608 bits, well inside the 32-bit bit count.
    if (size > 1 << 20)
        return 0;
    // Each port gets a fresh stream on the same bytes, so the second does not start where the
    // first stopped reading.
    CBitStreamI first(data, static_cast<uint32_t>(size * 8));
    current.port.Receive(first);
    CBitStreamI second(data, static_cast<uint32_t>(size * 8));
    legacy.port.Receive(second);
    return 0;
}
