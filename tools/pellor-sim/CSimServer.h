#pragma once

#include "CInstrument.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Sim
{
// Serves an instrument model on the master side of a pseudo-terminal: splits
// the host's bytes into SysEx messages, hands each to the model and writes
// the answers back when they are due.
class CSimServer
{
public:
    static constexpr std::size_t kMaxMessage = 64 * 1024;

    // Makes the pseudo-terminal; keeps its slave side open too, so the host
    // may close and open the device again without the server seeing a hang-up.
    explicit CSimServer(CInstrument& instrument);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // The path of the device for PELLOR_MIDI_DEVICES; empty when no
    // pseudo-terminal could be made.
    const std::string& GetPath() const { return m_slavePath; }

    // Called after each message that stored a program in the model.
    void OnStored(std::function<void()> callback) { m_onStored = std::move(callback); }
    // Each message in and out as one line of hexadecimal.
    void SetLog(std::ostream* log) { m_log = log; }

    // Serves until stop becomes true; false when the pseudo-terminal failed.
    bool Run(const std::atomic<bool>& stop);

private:
    struct Outgoing
    {
        std::chrono::steady_clock::time_point due;
        Bytes bytes;
    };

    void Feed(const std::uint8_t* bytes, std::size_t count);
    void Handle(const Bytes& message);
    void Log(const char* direction, const Bytes& bytes);

    CInstrument& m_instrument;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    Bytes m_message;
    bool m_inMessage = false;
    std::vector<Outgoing> m_due; // in due order; equal times keep their order
    Bytes m_writing;             // due bytes the terminal has not taken yet
    std::function<void()> m_onStored;
    std::ostream* m_log = nullptr;
};
} // namespace Sim
