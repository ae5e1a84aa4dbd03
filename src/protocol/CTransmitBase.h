#pragma once

#include "protocol/TransmitTiming.h"

#include "tamlo/port/CTimeoutHandler.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Kivra
{
class CBitStreamO;
namespace Port
{
class CMsgBase;
}
} // namespace Kivra

// Base of the request handlers: pauses, writes one request into its buffer,
// arms the reply time-out and hands the bytes to the handler's protocol.
// Whether a request is outstanding is the derived handler's business.
class CTransmitBase : public Tamlo::Port::CTimeoutHandler
{
public:
    static constexpr std::uint32_t kBufferSize = 342;

    explicit CTransmitBase(const TransmitTiming& timing = TransmitTiming());
    ~CTransmitBase() override;

    // Sends a message of the handler's protocol and returns the port's send
    // id; -1, with nothing sent, for a message that does not fit the buffer.
    int Transmit(Kivra::Port::CMsgBase& message);

protected:
    // Sends the bytes written into the stream through the handler's protocol.
    virtual int DoTransmit(Kivra::CBitStreamO& stream) = 0;

    // When the last request was handed to the port, on the clock with which
    // ports stamp what they receive: an answer received earlier belongs to
    // an earlier request.
    std::chrono::steady_clock::time_point GetRequestTime() const { return m_RequestTime; }

private:
    const TransmitTiming m_Timing;
    std::uint32_t m_BufferSize = kBufferSize;
    std::unique_ptr<std::uint8_t[]> m_Buffer;
    // The last message's stream, kept until the next one replaces it.
    std::unique_ptr<Kivra::CBitStreamO> m_Stream;
    std::chrono::steady_clock::time_point m_RequestTime;
};
