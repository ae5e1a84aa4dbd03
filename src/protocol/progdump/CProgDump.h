#pragma once

#include "protocol/CTransmitBase.h"
#include "protocol/progdump/AnswerJudge.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "protocol/progdump/IProgDump.h"
#include "protocol/progdump/ProgDumpAnswer.h"
#include "protocol/progdump/ProgDumpRequest.h"
#include "protocol/progdump/ProgramData.h"

#include "kivra/protocol/progdump/CProgDumpBase.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <wx/string.h>

namespace Kivra::Port
{
class CPortBase;
}

namespace Protocol::ProgDump
{
// Moves single programs between the host and the instrument's slots, one
// request at a time. A time-out is reported but the handler keeps waiting for
// the answer, and refuses new requests as busy until it comes.
//
// Which answer is taken for the waiting request is decided by JudgeAnswer,
// with what the connection's record knows of the instrument. An answer that
// is not taken leaves the running time-out alone, so the awaited one still
// ends in an answer or a time-out. When the handler goes while it still
// waits, its request is left owed in the record, whose late answer the next
// handler on the connection does not take for its own request's.
class CProgDump : public CTransmitBase, public Kivra::Protocol::ProgDump::CProgDumpBase
{
public:
    // Largest program whose data message fits the transmit buffer.
    static constexpr int kMaxProgramSize = 288;
    // Largest program whose data message fits one input buffer of the MIDI
    // stream; the message of a longer one arrives cut short.
    static constexpr int kMaxReceivableProgramSize = 1781;

    // Attaches itself to the port's program-dump slot until destroyed. The
    // record is the connection's, and outlives the handler.
    CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener, CInstrumentRecord& record,
              const TransmitTiming& timing = TransmitTiming());
    ~CProgDump() override;

    // Banks count from 0, slots from 0. Each returns TransferBusy, sending
    // nothing, while an earlier request still waits for its answer.
    [[nodiscard]] TransferStatus RequestPerfFile(int bank, int program);
    [[nodiscard]] TransferStatus RequestPatchFile(int bank, int program);
    // TransferError, sending nothing, for data longer than kMaxProgramSize.
    [[nodiscard]] TransferStatus SendPerfFile(const std::uint8_t* data, int length, int extra,
                                              int bank, int program);
    [[nodiscard]] TransferStatus SendPatchFile(const std::uint8_t* data, int length, int extra,
                                               int bank, int program);

    // Why the last failing answer failed; never cleared.
    const wxString& GetLastError() const { return m_LastError; }

    void OnTimeout() override;

    void OnReqSendCC(const Kivra::Protocol::ProgDump::CReqSendCC&) override {}
    void OnQryPerfFile(const Kivra::Protocol::ProgDump::CQryPerf_File&) override {}
    void OnQryPerfEditBuffer(const Kivra::Protocol::ProgDump::CQryPerf_EditBuffer&) override {}
    void OnQryPatchFile(const Kivra::Protocol::ProgDump::CQryPatch_File&) override {}
    void OnQryPatchEditBuffer(const Kivra::Protocol::ProgDump::CQryPatch_EditBuffer&) override {}
    void OnDtaPerfFile(const Kivra::Protocol::ProgDump::CDtaPerf_File& message) override;
    void OnDtaPerfEditBuffer(const Kivra::Protocol::ProgDump::CDtaPerf_EditBuffer&) override {}
    void OnDtaPatchFile(const Kivra::Protocol::ProgDump::CDtaPatch_File& message) override;
    void OnDtaPatchEditBuffer(const Kivra::Protocol::ProgDump::CDtaPatch_EditBuffer&) override {}
    void OnAckPerfFile(const Kivra::Protocol::ProgDump::CAckPerf_File& message) override;
    void OnAckPatchFile(const Kivra::Protocol::ProgDump::CAckPatch_File& message) override;

protected:
    int DoTransmit(Kivra::CBitStreamO& stream) override;

private:
    // A program held as an answer: the protocol's shared buffer, where its
    // data arrived, is overwritten by the next program.
    struct HeldProgram
    {
        ProgramData record;
        std::vector<std::uint8_t> bytes;
    };

    template <class Query> TransferStatus Request(Awaiting awaiting, int bank, int program);
    template <class Data>
    TransferStatus Send(Awaiting awaiting, const std::uint8_t* data, int length, int extra,
                        int bank, int program);
    void Await(const ProgDumpRequest& request);
    template <class Data> void OnProgram(AnswerKind kind, const Data& message);
    void OnAnswer(const ProgDumpAnswer& answer, const ProgramData* program);
    // False for a message received before the waiting request left.
    bool ReceivedAfterRequest() const;
    // Ends the waiting request with the answer, and tells the listener.
    void Take(const ProgDumpAnswer& answer, const ProgramData* program);
    void TakeHeld();

    IProgDump* m_Listener;
    CInstrumentRecord& m_Record;
    wxString m_LastError;
    std::optional<WaitingRequest> m_Waiting;
    std::optional<HeldProgram> m_HeldProgram;
};
} // namespace Protocol::ProgDump
