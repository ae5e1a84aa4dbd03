#pragma once

#include "protocol/CTransmitBase.h"
#include "protocol/progdump/CByteEcho.h"
#include "protocol/progdump/IProgDump.h"
#include "protocol/progdump/ProgDumpStatus.h"
#include "protocol/progdump/UnansweredRequest.h"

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
// What an instrument puts in the other bytes that name what an answer
// answers (the location byte of every answer, an acknowledgement's program
// byte) is not known: each kind of answer learns it apart (see CByteEcho).
// Once trusted, an answer naming another location or slot is ignored the
// same way, but an acknowledgement only when it would end the request well:
// a refusal fails the request whatever it names.
//
// The late answer of the request that the last handler on the same MIDI
// connection left unanswered is ignored once, when it names another location
// or slot than the waiting request.
class CProgDump : public CTransmitBase, public Kivra::Protocol::ProgDump::CProgDumpBase
{
public:
    // Largest program whose data message fits the transmit buffer.
    static constexpr int kMaxProgramSize = 288;
    // Largest program whose data message fits one input buffer of the MIDI
    // stream; the message of a longer one arrives cut short.
    static constexpr int kMaxReceivableProgramSize = 1781;

    // Attaches itself to the port's program-dump slot until destroyed. With
    // a slot for the unanswered request, takes what the last handler left
    // there and leaves there, when it goes, what it still waits for.
    CProgDump(Kivra::Port::CPortBase* port, IProgDump* listener,
              const TransmitTiming& timing = TransmitTiming(),
              UnansweredSlot* unanswered = nullptr);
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
    // What an answer names, and what it could do to the waiting request.
    struct Answer
    {
        std::uint8_t location;
        std::uint8_t program;
        // It would end the request well.
        bool good;
        // Program data, whose program byte is always compared.
        bool data;
    };

    template <class Query> TransferStatus Request(Awaiting awaiting, int bank, int program);
    template <class Data>
    TransferStatus Send(Awaiting awaiting, const std::uint8_t* data, int length, int extra,
                        int bank, int program);
    void Await(Awaiting awaiting, std::uint8_t location, std::uint8_t program);
    void OnProgram(Awaiting awaited, const ProgramData& program);
    void OnAcknowledge(Awaiting awaitedData, Awaiting awaitedAck, ProgDumpStatus status,
                       std::uint8_t location, std::uint8_t program);
    // False for a message received before the waiting request left.
    bool ReceivedAfterRequest() const;
    // True for the late answer the last handler left unanswered, once,
    // when it names another location or slot than the waiting request.
    // `awaitedData` and `awaitedAck` are what the answer's kind can answer.
    bool IsLeftOver(Awaiting awaitedData, Awaiting awaitedAck, const Answer& answer);
    // Whether the answer is one to the waiting request, by what its kind
    // has shown of its bytes; learns from it when it is. `slot` is null for
    // a kind whose program byte is always compared.
    bool Answers(CByteEcho* slot, CByteEcho& location, const Answer& answer);
    void EndRequest();

    Awaiting m_State = Awaiting::Nothing;
    IProgDump* m_Listener;
    wxString m_LastError;
    // The location and program byte of the waiting request.
    std::uint8_t m_RequestedLocation = 0;
    std::uint8_t m_Requested = 0;
    // The program byte of an acknowledgement, one for each waiting state but
    // idle: the four kinds of acknowledgement (of a kit or drum query, of a
    // sent kit or drum) are learned apart. The location byte of the same
    // four, then of kit and of drum program data.
    std::array<CByteEcho, 4> m_AckProgram;
    std::array<CByteEcho, 6> m_Location;
    // Left by the last handler on the connection; forgotten once its answer came.
    std::optional<UnansweredRequest> m_LeftOver;
    UnansweredSlot* const m_Unanswered;
};
} // namespace Protocol::ProgDump
