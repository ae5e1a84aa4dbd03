/*
 * A program-dump handler for tests that passes its port, buffer size, field mask and version
 * straight to CProgDumpBase. Each of the eleven message handlers it overrides hands its own name
 * and the message to Record from CRecorder. A test can then compare the recorded calls, such as
 * "DtaPerfFile", with the names it expects. Messages that reach no handler leave no trace.
 */
#pragma once

#include "kivra/protocol/progdump/CProgDumpBase.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "../../KivraTest.h"

namespace KivraTest
{

// Records every handler call.
class CRecordingProgDump : public Kivra::Protocol::ProgDump::CProgDumpBase, public CRecorder
{
public:
    // bufferSize goes to the base; the data buffer test shows that zero or a negative size
    // allocates nothing, and only the first positive size sets the shared buffer.
    CRecordingProgDump(Kivra::Port::CPortBase* port, int bufferSize, uint32_t fieldMask,
                       uint32_t version)
        : CProgDumpBase(port, bufferSize, fieldMask, version)
    {
    }

    void OnReqSendCC(const Kivra::Protocol::ProgDump::CReqSendCC& msg) override
    {
        Record("ReqSendCC", msg);
    }
    void OnQryPerfFile(const Kivra::Protocol::ProgDump::CQryPerf_File& msg) override
    {
        Record("QryPerfFile", msg);
    }
    void OnQryPerfEditBuffer(const Kivra::Protocol::ProgDump::CQryPerf_EditBuffer& msg) override
    {
        Record("QryPerfEditBuffer", msg);
    }
    void OnQryPatchFile(const Kivra::Protocol::ProgDump::CQryPatch_File& msg) override
    {
        Record("QryPatchFile", msg);
    }
    void OnQryPatchEditBuffer(const Kivra::Protocol::ProgDump::CQryPatch_EditBuffer& msg) override
    {
        Record("QryPatchEditBuffer", msg);
    }
    void OnDtaPerfFile(const Kivra::Protocol::ProgDump::CDtaPerf_File& msg) override
    {
        // The names given to Record are the strings tests compare calls against, so renaming one
        // breaks those expectations.
        Record("DtaPerfFile", msg);
    }
    void OnDtaPerfEditBuffer(const Kivra::Protocol::ProgDump::CDtaPerf_EditBuffer& msg) override
    {
        Record("DtaPerfEditBuffer", msg);
    }
    void OnDtaPatchFile(const Kivra::Protocol::ProgDump::CDtaPatch_File& msg) override
    {
        Record("DtaPatchFile", msg);
    }
    void OnDtaPatchEditBuffer(const Kivra::Protocol::ProgDump::CDtaPatch_EditBuffer& msg) override
    {
        Record("DtaPatchEditBuffer", msg);
    }
    void OnAckPerfFile(const Kivra::Protocol::ProgDump::CAckPerf_File& msg) override
    {
        Record("AckPerfFile", msg);
    }
    void OnAckPatchFile(const Kivra::Protocol::ProgDump::CAckPatch_File& msg) override
    {
        Record("AckPatchFile", msg);
    }
};

} // namespace KivraTest
