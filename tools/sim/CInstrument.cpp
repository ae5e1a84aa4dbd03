/*
 * Models how the instrument answers host SysEx messages. Receive is the only entry point: it logs
 * the raw bytes, decodes them with ReadFrame and drops frames meant for another device. Classify
 * then names the request, any kept-back answers are released, and TakeFault picks the first
 * matching fault. Answer or Acknowledge builds the reply, which the fault may bend. Replies are
 * encoded with WriteFrame and get a delay measured from the host's send, built from WireTime when
 * paced. Banks, faults and the kept-back queue persist between calls, so the order of requests
 * shapes the answers.
 */
#include "CInstrument.h"

#include <utility>

namespace Sim
{
namespace
{
// Message ids of the control protocol.
constexpr std::uint8_t kQryProtocol = 2;
constexpr std::uint8_t kRpyProtocol = 3;
constexpr std::uint8_t kQryVersionSpec = 6;
constexpr std::uint8_t kRpyVersionSpec = 7;

// Message ids of the program-dump protocol.
constexpr std::uint8_t kQryPatchFile = 3;
// Ids are unique only within a protocol (3 is both a control reply and a drum query), so Classify
// and WrongType check the protocol before the id.
constexpr std::uint8_t kDtaPatchFile = 4;
constexpr std::uint8_t kQryPerfFile = 7;
constexpr std::uint8_t kDtaPerfFile = 8;
constexpr std::uint8_t kAckPerfFile = 9;
constexpr std::uint8_t kAckPatchFile = 10;

constexpr std::uint8_t kProgDumpVersion = 5;
// A location byte is this base plus the bank: 0x43 names bank 3.
constexpr std::uint8_t kLocationBase = 0x40;
// Location, program and extra byte before the data of a data message.
constexpr std::size_t kDataPrefix = 3;

bool IsKit(Request request)
{
    return request == Request::GetKit || request == Request::SendKit;
}

std::uint8_t AckIdFor(Request request)
{
    return IsKit(request) ? kAckPerfFile : kAckPatchFile;
}

// The same answer as if the other program type had been asked for.
std::uint8_t OtherProgramType(std::uint8_t messageId)
{
    // Data and acknowledgement ids swap kit for drum. The default branch covers the drum
    // acknowledgement, so any id not listed also becomes the kit acknowledgement.
    switch (messageId)
    {
    case kDtaPerfFile:
        return kDtaPatchFile;
    case kDtaPatchFile:
        return kDtaPerfFile;
    case kAckPerfFile:
        return kAckPatchFile;
    default:
        return kAckPerfFile;
    }
}
} // namespace

CInstrument::CInstrument(std::uint8_t deviceId) : m_DeviceId(deviceId) {}

void CInstrument::SetVersionSpec(std::uint8_t selector, std::uint16_t value1, std::uint16_t value2)
{
    m_SpecSelector = selector;
    m_SpecValue1 = value1;
    m_SpecValue2 = value2;
}

void CInstrument::SetProtocols(std::map<std::uint8_t, std::uint8_t> versionByProtocol)
{
    m_Protocols = std::move(versionByProtocol);
}

// Slot throws for a bank or program out of range; this returns null instead, so Answer can report
// a read or write error to the host.
std::optional<Program>* CInstrument::FindSlot(BankType type, int bank, int program)
{
    if (bank < 0 || bank >= kBankCount || program < 0 || program >= kProgramsPerBank)
        return nullptr;
    auto& banks = type == BankType::Kit ? m_KitBanks : m_DrumBanks;
    return &banks[bank][program];
}

std::optional<Program>& CInstrument::Slot(BankType type, int bank, int program)
{
    // Reuses the const lookup. Casting away const is sound because this overload runs only on a
    // non-const object.
    return const_cast<std::optional<Program>&>(std::as_const(*this).Slot(type, bank, program));
}

const std::optional<Program>& CInstrument::Slot(BankType type, int bank, int program) const
{
    const auto& banks = type == BankType::Kit ? m_KitBanks : m_DrumBanks;
    // at() throws std::out_of_range for a bank outside 0 to 7 or a program outside 0 to 49.
    return banks.at(bank).at(program);
}

Program CInstrument::MakeProgram(std::size_t size, unsigned seed)
{
    Program program;
    program.data.resize(size);
    // A linear congruential sequence started from the scrambled seed, with each byte taking bits
    // 16 to 23 of the state, so equal size and seed always give equal bytes. extra keeps only the
    // seed's low seven bits, which is what a SysEx data byte can carry.
    unsigned state = seed * 2654435761u + 1;
    for (auto& byte : program.data)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    program.extra = static_cast<std::uint8_t>(seed & 0x7F);
    return program;
}

void CInstrument::FillBank(BankType type, int bank, std::size_t programSize, unsigned seed)
{
    for (int program = 0; program < kProgramsPerBank; ++program)
    {
        // Each slot gets its own seed: seed 1, bank 2 and program 5 give 1000003 + 205 = 1000208.
        // Unsigned overflow wraps, which is defined behaviour.
        const unsigned slotSeed = seed * 1000003u + static_cast<unsigned>(bank * 100 + program);
        Slot(type, bank, program) = MakeProgram(programSize, slotSeed);
    }
}

// For example, a 100-byte message takes 32000 microseconds.
std::chrono::microseconds CInstrument::WireTime(std::size_t bytes)
{
    // 10 bits a byte at 31250 baud: 320 microseconds.
    return std::chrono::microseconds(bytes * 320);
}

// Leaves request Unknown for anything it does not recognise. A version query needs a payload.
// Every program-dump request needs location and program bytes, and a data message also needs its
// extra byte, so later code may read payload[0] to payload[2] without checks.
void CInstrument::Classify(const Frame& frame, HostMessage& message)
{
    if (frame.protocol == kCtrlProtocol)
    {
        if (frame.messageId == kQryVersionSpec && !frame.payload.empty())
            message.request = Request::VersionSpec;
        else if (frame.messageId == kQryProtocol)
            message.request = Request::ProtocolList;
        return;
    }
    if (frame.protocol != kProgDumpProtocol || frame.payload.size() < 2)
        return;
    switch (frame.messageId)
    {
    case kQryPerfFile:
        message.request = Request::GetKit;
        break;
    case kQryPatchFile:
        message.request = Request::GetDrum;
        break;
    case kDtaPerfFile:
        message.request = frame.payload.size() >= kDataPrefix ? Request::SendKit : Request::Unknown;
        break;
    case kDtaPatchFile:
        message.request =
            frame.payload.size() >= kDataPrefix ? Request::SendDrum : Request::Unknown;
        break;
    default:
        return;
    }
    // The byte promotes to int, so a location below 0x40 gives a negative bank, which FindSlot
    // rejects, rather than a wrapped one.
    message.bank = frame.payload[0] - kLocationBase;
    message.program = frame.payload[1];
}

// Rules are tried in the order added, and -1 for bank or program matches any. The rule is copied
// before its count drops, because erasing it at zero invalidates the iterator; returning at once
// keeps the loop off that iterator. A rule with count 2 applies to two matching requests and is
// then gone.
std::optional<FaultRule> CInstrument::TakeFault(const HostMessage& message)
{
    for (auto rule = m_Faults.begin(); rule != m_Faults.end(); ++rule)
    {
        if ((rule->on != Request::Any && rule->on != message.request) ||
            (rule->bank >= 0 && rule->bank != message.bank) ||
            (rule->program >= 0 && rule->program != message.program))
            continue;
        const FaultRule taken = *rule;
        if (rule->count != FaultRule::kForever && --rule->count <= 0)
            m_Faults.erase(rule);
        return taken;
    }
    return std::nullopt;
}

// The payload is the selector, then each value as Packed16 encodes it; by default selector 0, then
// 1 and 130.
Frame CInstrument::VersionSpecReply() const
{
    Frame reply{m_DeviceId, kCtrlProtocol, 0, kRpyVersionSpec, {m_SpecSelector}};
    for (std::uint16_t value : {m_SpecValue1, m_SpecValue2})
    {
        const Bytes packed = Packed16(value);
        reply.payload.insert(reply.payload.end(), packed.begin(), packed.end());
    }
    return reply;
}

// The payload is the number of protocols, then id and version pairs in ascending id, as std::map
// orders them; the two defaults give 2 followed by two pairs.
Frame CInstrument::ProtocolListReply() const
{
    Frame reply{m_DeviceId, kCtrlProtocol, 0, kRpyProtocol, {}};
    reply.payload.push_back(static_cast<std::uint8_t>(m_Protocols.size()));
    for (const auto& [protocol, version] : m_Protocols)
    {
        reply.payload.push_back(protocol);
        reply.payload.push_back(version);
    }
    return reply;
}

// The payload is location, program and status, echoed from the request unless SetAnswerLocation or
// SetAcknowledgedProgram fixed a byte. The request must be a program-dump one, whose payload
// Classify has checked holds at least two bytes.
Frame CInstrument::Acknowledge(const Frame& request, Request kind, std::uint8_t status) const
{
    return Frame{m_DeviceId,
                 kProgDumpProtocol,
                 kProgDumpVersion,
                 AckIdFor(kind),
                 {m_AnswerLocation.value_or(request.payload[0]),
                  m_AckProgram.value_or(request.payload[1]), status}};
}

// A get answers with the slot's data. It answers no-file for an empty slot and read-error out of
// range, and the data reply always echoes the program byte. A send replaces the slot with the
// unpacked bytes after the three-byte prefix, takes payload[2] as extra and acknowledges success;
// out of range it stores nothing and reports a write error. Any other request gets no answer.
std::optional<Frame> CInstrument::Answer(const Frame& request, const HostMessage& message)
{
    const BankType type = IsKit(message.request) ? BankType::Kit : BankType::Drum;
    switch (message.request)
    {
    case Request::VersionSpec:
        return VersionSpecReply();
    case Request::ProtocolList:
        return ProtocolListReply();
    case Request::GetKit:
    case Request::GetDrum:
    {
        const std::optional<Program>* slot = FindSlot(type, message.bank, message.program);
        if (!slot)
            return Acknowledge(request, message.request, kStatusReadError);
        if (!slot->has_value())
            return Acknowledge(request, message.request, kStatusNoFile);
        const Program& program = **slot;
        Frame data{m_DeviceId,
                   kProgDumpProtocol,
                   kProgDumpVersion,
                   type == BankType::Kit ? kDtaPerfFile : kDtaPatchFile,
                   {m_AnswerLocation.value_or(request.payload[0]), request.payload[1],
                    static_cast<std::uint8_t>(program.extra & 0x7F)}};
        const Bytes packed = PackData(program.data);
        data.payload.insert(data.payload.end(), packed.begin(), packed.end());
        return data;
    }
    case Request::SendKit:
    case Request::SendDrum:
    {
        std::optional<Program>* slot = FindSlot(type, message.bank, message.program);
        if (!slot)
            return Acknowledge(request, message.request, kStatusWriteError);
        const Bytes& payload = request.payload;
        *slot = Program{UnpackData(payload.data() + kDataPrefix, payload.size() - kDataPrefix),
                        payload[2]};
        return Acknowledge(request, message.request, kStatusSuccess);
    }
    default:
        return std::nullopt;
    }
}

// The two control replies swap and are built afresh. A program-dump answer keeps its payload and
// changes only its id, so kit data becomes drum data with the same bytes.
Frame CInstrument::WrongType(const Frame& answer) const
{
    if (answer.protocol == kCtrlProtocol)
        return answer.messageId == kRpyVersionSpec ? ProtocolListReply() : VersionSpecReply();
    Frame swapped = answer;
    swapped.messageId = OtherProgramType(answer.messageId);
    return swapped;
}

std::vector<Reply> CInstrument::Receive(const Bytes& message)
{
    // Every message is logged, even one that is then dropped as undecodable, meant for another
    // device or not understood.
    HostMessage& logged = m_Log.emplace_back();
    logged.time = std::chrono::steady_clock::now();
    logged.bytes = message;

    const std::optional<Frame> request = ReadFrame(message);
    // Accepted when the ids match or either side is kAllDevices; a frame that fails to decode is
    // dropped unanswered.
    if (!request || (request->deviceId != m_DeviceId && request->deviceId != kAllDevices &&
                     m_DeviceId != kAllDevices))
        return {};
    Classify(*request, logged);
    if (logged.request == Request::Unknown)
        return {};

    const bool paced = m_Pacing == Pacing::WireRate;
    std::vector<Reply> replies;
    // Answers kept back go out first, as soon as the next program request is in.
    std::chrono::microseconds wire =
        paced ? WireTime(message.size()) : std::chrono::microseconds(0);
    // Only program-dump requests release kept-back answers; a control query leaves them waiting.
    // exchange empties the queue first, so an answer kept back further down waits for the next
    // request instead of going out now.
    if (request->protocol == kProgDumpProtocol)
    {
        for (Bytes& kept : std::exchange(m_KeptBack, {}))
        {
            // Each released answer follows the one before it on the wire. With a 10-byte request
            // and one kept 20-byte answer, the delays are 3200 and then 9600 microseconds.
            if (paced)
                wire += WireTime(kept.size());
            replies.push_back({std::move(kept), wire});
        }
    }

    // The fault is taken after the release, and its count is used up even when it changes nothing,
    // such as OtherProgram on an acknowledgement.
    const std::optional<FaultRule> fault = TakeFault(logged);
    const auto faulty = [&fault](Fault kind) { return fault && fault->fault == kind; };
    std::optional<Frame> answer;
    if (faulty(Fault::Refuse))
    {
        // The control protocol has no refusal: its requests go unanswered.
        if (request->protocol == kProgDumpProtocol)
            answer = Acknowledge(*request, logged.request, fault->status);
    }
    else if (!faulty(Fault::Silent))
        answer = Answer(*request, logged);
    // With no answer (Silent, a refused control query or a get or send with nothing to say), any
    // released kept-back answers still go out.
    if (!answer)
        return replies;
    if (faulty(Fault::WrongType))
        answer = WrongType(*answer);
    const bool data = answer->protocol == kProgDumpProtocol &&
                      (answer->messageId == kDtaPerfFile || answer->messageId == kDtaPatchFile);
    // Only the program byte of data replies is rewritten; acknowledgements pass unchanged.
    if (faulty(Fault::OtherProgram) && data)
        answer->payload[1] = fault->reportedProgram;

    Reply reply{WriteFrame(*answer)};
    if (faulty(Fault::KeptBack))
    {
        // Stored as encoded bytes with no delay; the delay is set by the later request that
        // releases it.
        m_KeptBack.push_back(std::move(reply.frame));
        return replies;
    }
    // Continuing the example, a 15-byte answer after a released 20-byte one goes at 9600 + 4800 =
    // 14400 microseconds. Instant pacing leaves the delay at zero unless a fault adds time.
    if (paced)
        reply.delay = wire + WireTime(reply.frame.size());
    if (faulty(Fault::Late))
        reply.delay += std::chrono::milliseconds(fault->delayMilliseconds);

    replies.push_back(reply);
    // When paced, the copy follows the first once it has crossed the wire: at 14400 + 4800
    // microseconds for a 15-byte frame, plus delayMilliseconds.
    if (faulty(Fault::Twice))
    {
        if (paced)
            reply.delay += WireTime(reply.frame.size());
        reply.delay += std::chrono::milliseconds(fault->delayMilliseconds);
        replies.push_back(reply);
    }
    return replies;
}
} // namespace Sim
