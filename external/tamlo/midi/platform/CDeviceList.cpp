/*
 * Builds the numbered list of MIDI devices in two passes. First it finds the raw MIDI port files
 * in the device folder, sorts them by card and device, and describes each one through the card's
 * control device, or failing that through its /proc text. Then it appends the virtual devices of a
 * NAME=PATH list. Scan without arguments takes that list from the test override when one is set,
 * and from PELLOR_MIDI_DEVICES otherwise. Add files each entry under inputs, outputs or both, so
 * one port can have a different index in each list.
 */
#include "tamlo/midi/platform/CDeviceList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sound/asound.h>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>

namespace Tamlo::MIDI::Platform
{
namespace
{
// Guards s_overrideDevices, which OverrideVirtualDevices may change on one thread while Scan reads
// it on another.
std::mutex s_overrideMutex;
std::optional<std::string> s_overrideDevices;

// Asks the card's control device about the port, as `amidi -l` does: the
// directions it has, and its name (the first subdevice's, else the port's).
bool QueryControl(const std::string& controlPath, unsigned device, DeviceEntry& entry)
{
    const int control = open(controlPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (control < 0)
        return false;
    // Output is asked first, so when both directions answer, the name comes from the output's
    // info. A direction whose ioctl fails is simply left unmarked, and the other direction is
    // still tried.
    for (int stream : {SNDRV_RAWMIDI_STREAM_OUTPUT, SNDRV_RAWMIDI_STREAM_INPUT})
    {
        snd_rawmidi_info info;
        std::memset(&info, 0, sizeof info);
        info.device = device;
        info.subdevice = 0;
        info.stream = stream;
        if (ioctl(control, SNDRV_CTL_IOCTL_RAWMIDI_INFO, &info) != 0)
            continue;
        (stream == SNDRV_RAWMIDI_STREAM_INPUT ? entry.input : entry.output) = true;
        if (entry.name.empty())
        {
            // The kernel ends both texts with a zero; the bound makes sure.
            const auto* text = info.subname[0] ? info.subname : info.name;
            const std::size_t size = info.subname[0] ? sizeof info.subname : sizeof info.name;
            entry.name =
                DecodeUtf8(std::string(reinterpret_cast<const char*>(text),
                                       strnlen(reinterpret_cast<const char*>(text), size)));
        }
    }
    close(control);
    // False when neither direction answered, which sends Scan to the /proc text instead; both
    // flags are then still false.
    return entry.input || entry.output;
}

// The kernel's description of a raw MIDI port in /proc: its name on the first
// line, then a block per direction the port has.
void ReadPortInfo(const std::string& path, DeviceEntry& entry)
{
    std::ifstream in(path);
    // Without the /proc file the port is still listed, offered in both directions and with an
    // empty name.
    if (!in)
    {
        entry.input = entry.output = true;
        return;
    }
    std::string line;
    std::getline(in, line);
    entry.name = DecodeUtf8(line);
    while (std::getline(in, line))
    {
        if (line.compare(0, 6, "Output") == 0)
            entry.output = true;
        else if (line.compare(0, 5, "Input") == 0)
            entry.input = true;
    }
}
} // namespace

bool ParseRawMidiName(const std::string& name, unsigned& card, unsigned& device)
{
    const std::string prefix = "midiC";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::size_t pos = prefix.size();
    auto number = [&](unsigned& value)
    {
        const std::size_t start = pos;
        value = 0;
        // At most six digits are taken, so the value cannot overflow unsigned, and a seventh digit
        // is left to fail the 'D' or end test. For example, midiC1D0 gives card 1 and device 0,
        // while midiC1234567D0 is refused.
        while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pos - start < 6)
            value = value * 10 + unsigned(name[pos++] - '0');
        return pos > start;
    };
    if (!number(card) || pos >= name.size() || name[pos++] != 'D' || !number(device))
        return false;
    // Trailing text, as in midiC1D0x, refuses the name.
    return pos == name.size();
}

std::wstring DecodeUtf8(const std::string& text)
{
    // The smallest code point for each count of continuation bytes; anything smaller is an
    // overlong form and is refused.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = -1;
        char32_t code = 0;
        if (lead < 0x80)
            extra = 0, code = lead;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07;
        // A lead byte that starts no sequence (extra -1), or a sequence that runs past the end,
        // fails here.
        bool ok = extra >= 0 && i + std::size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            // For C3 A9, code starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9, which is é.
            code = (code << 6) | (next & 0x3F);
        }
        // The short-circuit keeps minimum from being indexed with -1. Code points above 0x10FFFF
        // and UTF-16 surrogates are refused as well.
        ok = ok && code >= minimum[extra] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        out.push_back(static_cast<wchar_t>(ok ? code : 0xFFFD));
        // On failure only the lead byte is consumed and decoding resumes at the next byte, so C0
        // 80 yields two U+FFFD.
        i += ok ? std::size_t(extra) + 1 : 1;
    }
    return out;
}

CDeviceList CDeviceList::Scan()
{
    std::optional<std::string> list;
    {
        const std::lock_guard<std::mutex> lock(s_overrideMutex);
        // The copy is taken under the lock, and the local keeps the c_str pointer below valid for
        // the whole call.
        list = s_overrideDevices;
    }
    return Scan("/dev/snd", "/proc/asound",
                list ? list->c_str() : std::getenv("PELLOR_MIDI_DEVICES"));
}

std::optional<std::string> CDeviceList::OverrideVirtualDevices(std::optional<std::string> list)
{
    const std::lock_guard<std::mutex> lock(s_overrideMutex);
    s_overrideDevices.swap(list);
    return list;
}

CDeviceList CDeviceList::Scan(const std::string& devDir, const std::string& procDir,
                              const char* virtualDevices)
{
    CDeviceList list;

    std::vector<std::tuple<unsigned, unsigned, std::string>> ports;
    if (DIR* dir = opendir(devDir.c_str()))
    {
        while (const dirent* item = readdir(dir))
        {
            unsigned card = 0;
            unsigned device = 0;
            if (ParseRawMidiName(item->d_name, card, device))
                ports.emplace_back(card, device, item->d_name);
        }
        closedir(dir);
    }
    // Tuples sort by card, then device, so midiC0D1 comes before midiC1D0 whatever order readdir
    // gave.
    std::sort(ports.begin(), ports.end());
    for (const auto& [card, device, file] : ports)
    {
        DeviceEntry entry;
        entry.path = devDir + "/" + file;
        if (!QueryControl(devDir + "/controlC" + std::to_string(card), device, entry))
            ReadPortInfo(
                procDir + "/card" + std::to_string(card) + "/midi" + std::to_string(device), entry);
        list.Add(std::move(entry));
    }

    // NAME=PATH;NAME=PATH... An entry without '=', name or path is skipped.
    const std::string value = virtualDevices ? virtualDevices : "";
    std::size_t start = 0;
    // The <= lets a last item with no ';' after it be read; an empty value yields one empty item,
    // which is skipped.
    while (start <= value.size())
    {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        const std::string item = value.substr(start, end - start);
        const std::size_t equals = item.find('=');
        // For example, Synth=/tmp/fifo;=x;y= adds only Synth, because =x has no name and y= has no
        // path. The first '=' splits the item, so a=b=c gives the path b=c.
        if (equals != std::string::npos && equals > 0 && equals + 1 < item.size())
        {
            DeviceEntry entry;
            entry.name = DecodeUtf8(item.substr(0, equals));
            entry.path = item.substr(equals + 1);
            entry.input = entry.output = true;
            entry.isVirtual = true;
            list.Add(std::move(entry));
        }
        start = end + 1;
    }
    return list;
}

void CDeviceList::Add(DeviceEntry entry)
{
    if (entry.input)
        m_inputs.push_back(entry);
    if (entry.output)
        m_outputs.push_back(std::move(entry));
}
} // namespace Tamlo::MIDI::Platform
