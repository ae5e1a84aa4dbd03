#pragma once

#include "protocol/progdump/ProgDumpRequest.h"
#include "protocol/progdump/ProgDumpStatus.h"

#include <cstdint>

namespace Protocol::ProgDump
{
enum class AnswerKind : std::uint8_t
{
    KitProgram,
    DrumProgram,
    KitAck,
    DrumAck
};

// What one answer of the instrument names, as far as it matters to which
// request it answers.
struct ProgDumpAnswer
{
    AnswerKind kind = AnswerKind::KitAck;
    std::uint8_t location = 0;
    std::uint8_t program = 0;
    // An acknowledgement's status.
    ProgDumpStatus status = ProgDumpSuccess;
    // Program data whose message was cut short: only its beginning came.
    bool cutShort = false;
    // Received before the waiting request was handed to the port.
    bool early = false;
};

inline bool IsProgram(AnswerKind kind)
{
    return kind == AnswerKind::KitProgram || kind == AnswerKind::DrumProgram;
}

// Program data answers a query of its type; an acknowledgement, whatever its
// status, a query or a send of its type.
inline bool KindAnswers(AnswerKind kind, Awaiting awaiting)
{
    switch (kind)
    {
    case AnswerKind::KitProgram:
        return awaiting == Awaiting::KitData;
    case AnswerKind::DrumProgram:
        return awaiting == Awaiting::DrumData;
    case AnswerKind::KitAck:
        return awaiting == Awaiting::KitData || awaiting == Awaiting::KitAck;
    default:
        return awaiting == Awaiting::DrumData || awaiting == Awaiting::DrumAck;
    }
}

// Whether the answer, taken for the request, would fail it: a refusal, an
// acknowledgement of success to a query (it sends no program), or program
// data cut short (it cannot be stored).
inline bool Refuses(const ProgDumpAnswer& answer, Awaiting awaiting)
{
    if (IsProgram(answer.kind))
        return answer.cutShort;
    return answer.status != (IsQuery(awaiting) ? ProgDumpNoFile : ProgDumpSuccess);
}
} // namespace Protocol::ProgDump
