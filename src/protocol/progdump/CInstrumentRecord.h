#pragma once

#include "protocol/progdump/CByteEcho.h"
#include "protocol/progdump/ProgDumpAnswer.h"
#include "protocol/progdump/ProgDumpRequest.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace Protocol::ProgDump
{
// What a MIDI connection has learned of the instrument at its other end.
// It outlives the program-dump handlers, one after the other on the same
// ports (Test makes a new one), so that what they learned, and the answers
// still owed to requests of handlers that are gone, are known to the next:
// such an answer may still arrive, and must not pass for another request's.
//
// What each kind of answer has shown of its slot and location bytes is
// learned apart for each kind of request it answers (see CByteEcho); program
// data always names its program.
class CInstrumentRecord
{
public:
    using Clock = std::chrono::steady_clock;

    // A request whose handler went before its answer came.
    struct Owed
    {
        ProgDumpRequest request;
        Clock::time_point sent;
    };
    // An answer that settled an owed one.
    struct Settled
    {
        AnswerKind kind;
        std::uint8_t location;
        std::uint8_t program;
        Clock::time_point at;
    };

    // An answer later than this is not waited for any more: an owed answer
    // is forgotten this long after its request was sent, a settled one this
    // long after it came.
    static constexpr std::chrono::seconds kOwedFor{60};
    static constexpr std::size_t kMostOwed = 16;

    // What the instrument's acknowledgements (null for program data) and
    // all its answers of one kind have shown of the slot and location they
    // name, when answering a request that awaits `awaiting`.
    const CByteEcho* SlotEcho(AnswerKind kind, Awaiting awaiting) const;
    const CByteEcho& LocationEcho(AnswerKind kind, Awaiting awaiting) const;

    // A new request goes out.
    void Requested();
    // The answer ended the request.
    void Taken(const ProgDumpAnswer& answer, const ProgDumpRequest& request);
    // The answer would have ended the request well but was ignored for
    // naming another slot (an acknowledgement only), another location, or both.
    void IgnoredWell(const ProgDumpAnswer& answer, const ProgDumpRequest& request, bool slot,
                     bool location);
    // The waiting request's time-out.
    void TimedOut();

    // Oldest first, the last kMostOwed; those sent more than kOwedFor ago
    // are no longer owed, though listed until newer ones push them out.
    const std::deque<Owed>& GetOwed() const { return m_Owed; }
    // The request of a handler that goes still waiting for its answer.
    void Owe(const ProgDumpRequest& request, Clock::time_point sent);
    // The answer `by` came for the owed request at `index`: it is no longer owed.
    void Settle(std::size_t index, const ProgDumpAnswer& by, Clock::time_point now);
    // Whether an answer of the same kind naming the same settled an owed
    // one less than kOwedFor ago: a second copy of a late answer.
    bool SettledLately(const ProgDumpAnswer& answer, Clock::time_point now) const;

    // A handshake's version reply: another version is another instrument on
    // the same ports, and nothing learned of the last one holds for it.
    void Handshaken(std::uint32_t version);
    // Other ports were chosen.
    void Forget();

private:
    // One for each kind of request an acknowledgement answers (kit query,
    // sent kit, drum query, sent drum), then kit and drum program data.
    std::array<CByteEcho, 4> m_AckProgram;
    std::array<CByteEcho, 6> m_Location;
    std::deque<Owed> m_Owed;
    std::deque<Settled> m_Settled;
    std::optional<std::uint32_t> m_Version;
};
} // namespace Protocol::ProgDump
