#include "tamlo/midi/platform/CInputParser.h"

namespace Tamlo::MIDI::Platform
{
namespace
{
// Data bytes that follow a status byte.
int DataBytesOf(unsigned char status)
{
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
    default:
        return 2;
    }
}
} // namespace

void CInputParser::Clear()
{
    m_inSysEx = false;
    m_status = 0;
    m_have = 0;
}

void CInputParser::Feed(const unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char byte = bytes[i];
        if (byte >= 0xF8)
            m_sink.ShortMessage(byte); // real-time: never stored
        else if (byte == 0xF0 || (m_inSysEx && (byte < 0x80 || byte == 0xF7)))
            FeedSysEx(byte);
        else
        {
            if (m_inSysEx)
            {
                // A status byte ends the message unfinished.
                m_inSysEx = false;
                if (m_sink.CurrentBuffer())
                    m_sink.ReturnBuffer(MIM_LONGERROR);
            }
            FeedShort(byte);
        }
    }
}

void CInputParser::FeedSysEx(unsigned char byte)
{
    if (byte == 0xF0)
    {
        if (m_inSysEx && m_sink.CurrentBuffer())
            m_sink.ReturnBuffer(MIM_LONGERROR); // the last message never ended
        m_inSysEx = true;
        m_status = 0;
    }
    MIDIHDR* header = m_sink.CurrentBuffer();
    // A full buffer goes back at once; this only guards against a header
    // whose count was changed while it was queued.
    while (header && header->dwBytesRecorded >= header->dwBufferLength)
    {
        m_sink.ReturnBuffer(MIM_LONGDATA);
        header = m_sink.CurrentBuffer();
    }
    if (!header)
    {
        // No buffer queued: the byte is lost, as with any driver.
        if (byte == 0xF7)
            m_inSysEx = false;
        return;
    }
    header->lpData[header->dwBytesRecorded++] = static_cast<char>(byte);
    if (byte == 0xF7)
    {
        m_inSysEx = false;
        m_sink.ReturnBuffer(MIM_LONGDATA);
    }
    else if (header->dwBytesRecorded >= header->dwBufferLength)
        m_sink.ReturnBuffer(MIM_LONGDATA); // full: the message goes on in the next buffer
}

void CInputParser::FeedShort(unsigned char byte)
{
    if (byte >= 0x80)
    {
        m_have = 0;
        m_status = byte == 0xF7 || byte == 0xF4 || byte == 0xF5 ? 0 : byte;
        if (m_status && DataBytesOf(m_status) == 0)
        {
            m_sink.ShortMessage(m_status);
            m_status = 0;
        }
        return;
    }
    if (!m_status)
        return; // a data byte without a status to run on
    m_data[m_have++] = byte;
    if (m_have < DataBytesOf(m_status))
        return;
    m_sink.ShortMessage(DWORD(m_status) | DWORD(m_data[0]) << 8 |
                        (m_have > 1 ? DWORD(m_data[1]) << 16 : 0));
    m_have = 0;
    if (m_status >= 0xF0)
        m_status = 0; // system common messages have no running status
}
} // namespace Tamlo::MIDI::Platform
