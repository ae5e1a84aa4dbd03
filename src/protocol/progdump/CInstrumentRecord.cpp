/*
 * Keeps, for one connection, ten byte echoes and two bounded queues: requests left owed by
 * departed handlers, and the answers that settled them. Request events and time-outs reach every
 * echo. Each answer teaches only the echoes chosen by its kind and by what the waiting request
 * awaits. Forget restores the defaults.
 */
#include "protocol/progdump/CInstrumentRecord.h"

#include <algorithm>

namespace Protocol::ProgDump
{
namespace
{
// The acknowledgements' echoes, in the order of the waiting states.
std::size_t AckIndex(Awaiting awaiting)
{
    // KitData (1) maps to 0 and DrumAck (4) maps to 3.
    return std::size_t(awaiting) - std::size_t(Awaiting::KitData);
}

// Program data's location echoes follow the four of the acknowledgements.
std::size_t LocationIndex(AnswerKind kind, Awaiting awaiting)
{
    if (!IsProgram(kind))
        return AckIndex(awaiting);
    // Program data is learned by its own kind, whatever the request awaited: kit goes to 4, drum
    // to 5.
    return kind == AnswerKind::KitProgram ? 4 : 5;
}
} // namespace

const CByteEcho* CInstrumentRecord::SlotEcho(AnswerKind kind, Awaiting awaiting) const
{
    return IsProgram(kind) ? nullptr : &m_AckProgram[AckIndex(awaiting)];
}

const CByteEcho& CInstrumentRecord::LocationEcho(AnswerKind kind, Awaiting awaiting) const
{
    return m_Location[LocationIndex(kind, awaiting)];
}

// Clearing every echo's ignored flag lets a later time-out judge only this request.
void CInstrumentRecord::Requested()
{
    for (CByteEcho& echo : m_AckProgram)
        echo.Requested();
    for (CByteEcho& echo : m_Location)
        echo.Requested();
}

// Whole bytes are compared, bit 7 included.
void CInstrumentRecord::Taken(const ProgDumpAnswer& answer, const ProgDumpRequest& request)
{
    // Program data cut short teaches nothing: its header came unchecked.
    if (answer.cutShort)
        return;
    // Only acknowledgements teach the slot echo, which is indexed by what the request awaited.
    if (!IsProgram(answer.kind))
        m_AckProgram[AckIndex(request.awaiting)].Taken(answer.program == request.program,
                                                       answer.program);
    m_Location[LocationIndex(answer.kind, request.awaiting)].Taken(
        answer.location == request.location, answer.location);
}

void CInstrumentRecord::IgnoredWell(const ProgDumpAnswer& answer, const ProgDumpRequest& request,
                                    bool slot, bool location)
{
    if (slot)
        m_AckProgram[AckIndex(request.awaiting)].IgnoredWell();
    if (location)
        m_Location[LocationIndex(answer.kind, request.awaiting)].IgnoredWell();
}

// Every echo sees the time-out, but only those that ignored a well-ending answer since Requested
// lose trust.
void CInstrumentRecord::TimedOut()
{
    for (CByteEcho& echo : m_AckProgram)
        echo.TimedOut();
    for (CByteEcho& echo : m_Location)
        echo.TimedOut();
}

// Requests are owed in the order they were sent: the oldest go first, those
// past kOwedFor before any other.
void CInstrumentRecord::Owe(const ProgDumpRequest& request, Clock::time_point sent)
{
    // At kMostOwed entries the oldest is dropped, so the seventeenth request pushes out the first.
    if (m_Owed.size() == kMostOwed)
        m_Owed.pop_front();
    m_Owed.push_back({request, sent});
}

void CInstrumentRecord::Settle(std::size_t index, const ProgDumpAnswer& by, Clock::time_point now)
{
    // index must lie within GetOwed; the answer is then kept as settled, also capped at kMostOwed.
    m_Owed.erase(m_Owed.begin() + std::ptrdiff_t(index));
    if (m_Settled.size() == kMostOwed)
        m_Settled.pop_front();
    m_Settled.push_back({by.kind, by.location, by.program, now});
}

bool CInstrumentRecord::SettledLately(const ProgDumpAnswer& answer, Clock::time_point now) const
{
    // Needs kind, location and program to match; one settled 59 s ago counts, one settled 60 s ago
    // does not.
    return std::any_of(m_Settled.begin(), m_Settled.end(),
                       [&](const Settled& settled)
                       {
                           return settled.kind == answer.kind &&
                                  settled.location == answer.location &&
                                  settled.program == answer.program && now - settled.at < kOwedFor;
                       });
}

void CInstrumentRecord::Handshaken(std::uint32_t version)
{
    // The first version is only noted; a changed one wipes everything before the new version is
    // stored.
    if (m_Version && *m_Version != version)
        Forget();
    m_Version = version;
}

void CInstrumentRecord::Forget()
{
    *this = CInstrumentRecord();
}
} // namespace Protocol::ProgDump
