#pragma once

// Helpers shared by the tests of the device protocol library: hex frames, a
// port that records what it sends, writing a message over a buffer of FF
// bytes, and receiving bytes from a buffer of exactly their length.

#include "kivra/bitstream/CBitStreamI.h"
#include "kivra/bitstream/CBitStreamO.h"
#include "kivra/crc/CCRC16.h"
#include "kivra/port/CMsgBase.h"
#include "kivra/port/CPortMIDIBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KivraTest
{

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string item;
    while (in >> item)
        bytes.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const Bytes& bytes)
{
    std::string text;
    char item[4];
    for (uint8_t byte : bytes)
    {
        std::snprintf(item, sizeof item, "%s%02X", text.empty() ? "" : " ", byte);
        text += item;
    }
    return text;
}

// Header and payload bytes completed with their checksum and the end byte.
inline Bytes Framed(const std::string& headerAndPayload)
{
    Bytes frame = Hex(headerAndPayload);
    const Kivra::CRC::CCRC16 crc(frame.data(), static_cast<uint32_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc.GetValue() >> 9));
    frame.push_back(0xF7);
    return frame;
}

// A port that keeps the last frame it was asked to send.
class CTestPort : public Kivra::Port::CPortMIDIBase
{
public:
    using CPortMIDIBase::CPortMIDIBase;

    int Send(Kivra::Port::CProtocolBase* protocol, Kivra::CBitStreamO& stream) override
    {
        Keep(protocol, stream);
        return 1;
    }
    int SendAsync(Kivra::Port::CProtocolBase* context, Kivra::CBitStreamO& stream) override
    {
        Keep(context, stream);
        return ++sendCount;
    }
    const char* GetErrorText(Kivra::Port::EPortError) const override { return ""; }

    Kivra::Port::CMsgHeader LastHeader()
    {
        Kivra::Port::CMsgHeader header;
        Kivra::CBitStreamI unused(nullptr, 0);
        GetHeader(nullptr, unused, 0, &header);
        return header;
    }

    Bytes sent;
    Kivra::Port::CProtocolBase* sentBy = nullptr;
    int sendCount = 0;

private:
    void Keep(Kivra::Port::CProtocolBase* protocol, const Kivra::CBitStreamO& stream)
    {
        sent.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetPos() / 8);
        sentBy = protocol;
    }
};

// Writes the message from position 0 of a buffer filled with FF, so that the
// frame cannot depend on what the buffer held. Returns the frame, or the
// whole untouched buffer's first bytes when Write refused.
template <class Msg> Bytes WriteFrame(Msg& msg, size_t bufferSize = 512, int* result = nullptr)
{
    Bytes buffer(bufferSize, 0xFF);
    Kivra::CBitStreamO stream(buffer.data(), static_cast<uint32_t>(bufferSize * 8));
    const int written = msg.Write(stream);
    if (result != nullptr)
        *result = written;
    buffer.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return buffer;
}

// Receives the bytes from a heap block of exactly their length, so that the
// sanitizers see any read past the received message; as the beginning of a
// message whose end did not arrive when cut short.
inline int Receive(Kivra::Port::CPortMIDIBase& port, const Bytes& bytes, bool cutShort = false)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    Kivra::CBitStreamI stream(bytes.empty() ? nullptr : exact.get(),
                              static_cast<uint32_t>(bytes.size() * 8));
    return cutShort ? port.ReceiveCutShort(stream) : port.Receive(stream);
}

template <class, class = void> struct CarriesData : std::false_type
{
};
template <class Msg>
struct CarriesData<
    Msg, std::void_t<decltype(std::declval<Msg>().data), decltype(std::declval<Msg>().length)>>
    : std::true_type
{
};

// Base of the recording protocols: keeps each handler call with a copy of its
// message, the program bytes it carried and the message written again.
class CRecorder
{
public:
    // The last message, which must be a Msg. Anything else throws: the test
    // that asked fails, and the binary goes on with the next one.
    template <class Msg> const Msg& Last() const
    {
        if (const auto* msg = dynamic_cast<const Msg*>(last.get()))
            return *msg;
        throw std::logic_error(std::string("no ") + typeid(Msg).name() +
                               " was the last message; handler calls: \"" + calls + "\"");
    }

    std::string calls;
    std::shared_ptr<Kivra::Port::CMsgBase> last;
    Bytes data;
    Bytes rewritten;

protected:
    template <class Msg> void Record(const char* name, const Msg& msg)
    {
        calls += calls.empty() ? name : std::string(" ") + name;
        auto copy = std::make_shared<Msg>(msg);
        // As any receiver may: length bytes from data, whatever arrived.
        if constexpr (CarriesData<Msg>::value)
            data.assign(msg.data, msg.data + msg.length);
        rewritten = WriteFrame(*copy);
        last = copy;
    }
};

struct WorkedFrame
{
    Kivra::Port::CMsgBase* msg;
    const char* handler;
    const char* frame;
};

// Each message is written as its frame, reaches its handler when received,
// and is written again byte for byte.
inline void ExpectWorkedFrames(Kivra::Port::CPortMIDIBase& port, CRecorder& recorder,
                               std::initializer_list<WorkedFrame> cases)
{
    for (const auto& c : cases)
    {
        int length = 0;
        const Bytes frame = WriteFrame(*c.msg, 512, &length);
        EXPECT_EQ(ToHex(frame), c.frame);
        EXPECT_EQ(static_cast<size_t>(length), frame.size()) << c.frame;
        recorder.calls.clear();
        EXPECT_EQ(Receive(port, frame), 0) << c.frame;
        EXPECT_EQ(recorder.calls, c.handler) << c.frame;
        EXPECT_EQ(ToHex(recorder.rewritten), c.frame);
    }
}

} // namespace KivraTest
