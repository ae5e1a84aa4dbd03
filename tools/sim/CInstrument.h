#pragma once

// A model of the instrument's SysEx side: it takes the host's messages one at
// a time and says what it answers and how long after. It knows nothing of
// ports, threads or event loops, so a test port and a standalone simulator
// over a pseudo-terminal can both drive it.

#include "SysExFrame.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Sim
{
enum class BankType
{
    Kit,
    Drum
};

constexpr int kBankCount = 8;
constexpr int kProgramsPerBank = 50;

struct Program
{
    Bytes data;
    std::uint8_t extra = 0;

    bool operator==(const Program& other) const
    {
        return data == other.data && extra == other.extra;
    }
};

// What a host message asked for, as far as the model understands it.
enum class Request
{
    Any, // matches every request in a fault rule; never the kind of a message
    Unknown,
    VersionSpec,
    ProtocolList,
    GetKit,
    GetDrum,
    SendKit,
    SendDrum
};

enum class Fault
{
    Silent,       // no answer at all
    Late,         // the usual answer, delayMilliseconds later
    Refuse,       // program dump only: an acknowledgement carrying status instead
    WrongType,    // the answer of the other kind: kit and drum swapped, the two
                  // control replies swapped
    Twice,        // the usual answer, sent two times; the copy delayMilliseconds
                  // after the first (after it has crossed the wire, when paced)
    OtherProgram, // program data only: the slot's data reporting the program
                  // reportedProgram (an empty slot is still acknowledged as one)
    KeptBack      // the usual answer, kept back until the next program request
                  // comes in, and sent then, before that request's own answer
};

struct FaultRule
{
    static constexpr int kForever = -1;

    Fault fault = Fault::Silent;
    Request on = Request::Any;
    int bank = -1;           // -1: any bank
    int program = -1;        // -1: any slot
    int count = 1;           // matching requests it still applies to, or kForever
    std::uint8_t status = 2; // Refuse: the status
    int delayMilliseconds = 0;
    std::uint8_t reportedProgram = 0; // OtherProgram: the program byte the data reports
};

// One message as the host sent it.
struct HostMessage
{
    std::chrono::steady_clock::time_point time;
    Bytes bytes;
    Request request = Request::Unknown;
    int bank = -1;    // program dump: location byte - 0x40
    int program = -1; // program dump: program byte
};

struct Reply
{
    Bytes frame;
    std::chrono::microseconds delay{0}; // from the moment the host sent its message
};

// Reply delay: none, or the time the request and the reply take on a MIDI
// wire (31250 baud, 10 bits a byte).
enum class Pacing
{
    Instant,
    WireRate
};

class CInstrument
{
public:
    static constexpr std::uint8_t kDeviceId = 0x1A;

    // Status bytes of the program-dump acknowledgements.
    static constexpr std::uint8_t kStatusSuccess = 0;
    static constexpr std::uint8_t kStatusNoFile = 1;
    static constexpr std::uint8_t kStatusProtected = 2;
    static constexpr std::uint8_t kStatusWriteError = 4;
    static constexpr std::uint8_t kStatusReadError = 5;

    explicit CInstrument(std::uint8_t deviceId = kDeviceId);

    // Handshake. Default: selector 0, value 1 = 1, version 130; protocols 7
    // at version 0 and 8 at version 5.
    void SetVersionSpec(std::uint8_t selector, std::uint16_t value1, std::uint16_t value2);
    void SetVersion(std::uint16_t version) { SetVersionSpec(0, 1, version); }
    void SetProtocols(std::map<std::uint8_t, std::uint8_t> versionByProtocol);

    // Banks: every slot is empty or holds a program. Out-of-range slots are
    // refused with read or write errors.
    std::optional<Program>& Slot(BankType type, int bank, int program);
    const std::optional<Program>& Slot(BankType type, int bank, int program) const;
    // Fills every slot of a bank with a program of the given size whose bytes
    // follow from the seed, bank and slot.
    void FillBank(BankType type, int bank, std::size_t programSize, unsigned seed = 1);
    static Program MakeProgram(std::size_t size, unsigned seed);

    // Faults are tried in the order added; the first one that matches a
    // request applies to it and uses up one of its count.
    void AddFault(const FaultRule& rule) { m_Faults.push_back(rule); }
    void ClearFaults() { m_Faults.clear(); }

    // An answer names what it answers: program data and acknowledgements by
    // the request's location byte, an acknowledgement also by its program
    // byte, echoed, unless set here to a byte that every such answer carries
    // instead.
    void SetAnswerLocation(std::optional<std::uint8_t> location) { m_AnswerLocation = location; }
    void SetAcknowledgedProgram(std::optional<std::uint8_t> program) { m_AckProgram = program; }

    void SetPacing(Pacing pacing) { m_Pacing = pacing; }
    static std::chrono::microseconds WireTime(std::size_t bytes);

    // One SysEx message from the host: logs it and returns the answers in
    // the order they leave the instrument.
    std::vector<Reply> Receive(const Bytes& message);

    const std::vector<HostMessage>& Log() const { return m_Log; }
    void ClearLog() { m_Log.clear(); }

private:
    using Bank = std::array<std::optional<Program>, kProgramsPerBank>;

    static void Classify(const Frame& frame, HostMessage& message);
    std::optional<FaultRule> TakeFault(const HostMessage& message);
    std::optional<Frame> Answer(const Frame& request, const HostMessage& message);
    Frame WrongType(const Frame& answer) const;
    Frame VersionSpecReply() const;
    Frame ProtocolListReply() const;
    Frame Acknowledge(const Frame& request, Request kind, std::uint8_t status) const;
    std::optional<Program>* FindSlot(BankType type, int bank, int program);

    std::uint8_t m_DeviceId;
    std::uint8_t m_SpecSelector = 0;
    std::uint16_t m_SpecValue1 = 1;
    std::uint16_t m_SpecValue2 = 130;
    std::map<std::uint8_t, std::uint8_t> m_Protocols{{kCtrlProtocol, 0}, {kProgDumpProtocol, 5}};
    std::array<Bank, kBankCount> m_KitBanks;
    std::array<Bank, kBankCount> m_DrumBanks;
    std::vector<FaultRule> m_Faults;
    std::optional<std::uint8_t> m_AnswerLocation;
    std::optional<std::uint8_t> m_AckProgram;
    Pacing m_Pacing = Pacing::Instant;
    std::vector<HostMessage> m_Log;
    // Answers of the KeptBack fault, in the order of their requests.
    std::vector<Bytes> m_KeptBack;
};
} // namespace Sim
