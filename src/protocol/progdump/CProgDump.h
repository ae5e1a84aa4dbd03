#pragma once

#include "protocol/CTransmitBase.h"
#include "protocol/progdump/IProgDump.h"
#include "protocol/progdump/ProgDumpStatus.h"

#include "kivra/protocol/progdump/CProgDumpBase.h"

#include <array>
#include <cstdint>
#include <optional>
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
// A reply that cannot answer the waiting request is ignored like any
// unexpected message, and the time-out keeps running: one received before
// the request was handed to the port, and program data reporting another
// program than the slot asked for (a repeated reply, or data meant for
// another request). Stored under the slot's name it would make an archive
// that cannot be sent back, or one that restores the wrong slot.
//
// An acknowledgement naming another slot is ignored the same way, but only
// once the instrument has shown that its acknowledgements name their slot
// (see AckEcho), and only when it would end the request well: a refusal
// fails the request whatever slot it names.
class CProgDump : public CTransmitBase, public Kivra::Protocol::ProgDump::CProgDumpBase
{
public:
    // Largest program whose data message fits the transmit buffer.
    static constexpr int kMaxProgramSize = 288;

    // Attaches itself to the port's program-dump slot until destroyed.
    CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener,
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
    enum State : std::int32_t
    {
        Idle = 0,
        AwaitKitData = 1,
        AwaitKitAck = 2,
        AwaitDrumData = 3,
        AwaitDrumAck = 4
    };

    template <class Query> TransferStatus Request(State awaiting, int bank, int program);
    template <class Data>
    TransferStatus Send(State awaiting, const std::uint8_t* data, int length, int extra, int bank,
                        int program);
    void OnProgram(State awaited, const ProgramData& program);
    void OnAcknowledge(State awaitedData, State awaitedAck, ProgDumpStatus status,
                       std::uint8_t program);
    // False for a message received before the waiting request left.
    bool ReceivedAfterRequest() const;

    // What an instrument puts in an acknowledgement's program byte is not
    // known: it may name the slot answered, or stay fixed. Acknowledgements
    // of one kind are trusted to name their slot once two of them, answering
    // different slots, have each named their own, which a fixed byte cannot
    // do. Until then a repeated acknowledgement cannot be told from an answer.
    struct AckEcho
    {
        void Named(std::uint8_t slot);

        std::optional<std::uint8_t> firstSlot;
        bool trusted = false;
    };

    State m_State = Idle;
    IProgDump* m_Listener;
    wxString m_LastError;
    // The program byte of the waiting request.
    std::uint8_t m_Requested = 0;
    // One for each waiting state but idle: the four kinds of acknowledgement
    // (of a kit or drum query, of a sent kit or drum) are learned apart.
    std::array<AckEcho, 4> m_AckEcho;
};
} // namespace Protocol::ProgDump
