#pragma once

#include "kivra/protocol/progdump/CProgDumpBase.h"
#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "../../KivraTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace KivraTest
{

// Records each handler call with a copy of its message, the program bytes it
// carried and the message written again into a frame.
class CRecordingProgDump : public Kivra::Protocol::ProgDump::CProgDumpBase
{
public:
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

    template <class Msg> const Msg& Last() const
    {
        const auto* msg = dynamic_cast<const Msg*>(last.get());
        EXPECT_NE(msg, nullptr);
        return *msg;
    }

    std::string calls;
    std::shared_ptr<Kivra::Port::CMsgBase> last;
    Bytes data;
    Bytes rewritten;

private:
    template <class Msg> void Record(const char* name, const Msg& msg)
    {
        calls += calls.empty() ? name : std::string(" ") + name;
        auto copy = std::make_shared<Msg>(msg);
        if constexpr (std::is_base_of_v<Kivra::Protocol::ProgDump::CDtaMsg, Msg>)
            data.assign(msg.data, msg.data + msg.length);
        rewritten = WriteFrame(*copy);
        last = copy;
    }
};

} // namespace KivraTest
