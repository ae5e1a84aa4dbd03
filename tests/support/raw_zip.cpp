#include "raw_zip.h"

#include "kivra/crc/CCRC32X.h"

#include <wx/file.h>
#include <wx/mstream.h>
#include <wx/zstream.h>

namespace TestSupport
{

namespace
{

void Put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void PutEndRecord(std::vector<unsigned char>& out, uint32_t entries, uint32_t directorySize,
                  uint32_t directoryOffset)
{
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, 0);
}

} // namespace

std::vector<unsigned char> BuildRawZip(const std::vector<RawEntry>& entries)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> central;
    for (const RawEntry& entry : entries)
    {
        Kivra::CRC::CCRC32X calculator;
        calculator.Update(entry.data.data(), static_cast<uint32_t>(entry.data.size()));
        const bool deflated = entry.method == 8;
        const uint32_t crc = entry.overrideCRC || deflated ? entry.crc : calculator.GetValue();
        const uint32_t packed =
            entry.overrideSize ? entry.size : static_cast<uint32_t>(entry.data.size());
        const uint32_t size = deflated ? entry.inflatedSize : packed;
        const uint32_t offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034B50);
        const uint16_t needed = deflated ? 20 : 10;
        Put16(out, needed);
        Put16(out, 0); // flags
        Put16(out, entry.method);
        Put16(out, entry.dosTime);
        Put16(out, entry.dosDate);
        Put32(out, crc);
        Put32(out, packed);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, 0);
        PutText(out, entry.name);
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        Put32(central, 0x02014B50);
        Put16(central, 20); // made by: MS-DOS
        Put16(central, needed);
        Put16(central, 0);
        Put16(central, entry.method);
        Put16(central, entry.dosTime);
        Put16(central, entry.dosDate);
        Put32(central, crc);
        Put32(central, packed);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(entry.name.size()));
        Put16(central, static_cast<uint32_t>(entry.extra.size()));
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        PutText(central, entry.name);
        PutText(central, entry.extra);
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    PutEndRecord(out, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(central.size()),
                 centralOffset);
    return out;
}

bool WriteSparseArchive(const wxString& path, uint32_t directorySize)
{
    std::vector<unsigned char> end;
    PutEndRecord(end, 1, directorySize, 0);
    wxFile file;
    return file.Create(path, true) && file.Seek(directorySize) == directorySize &&
           file.Write(end.data(), end.size()) == end.size() && file.Close();
}

RawEntry DeflatedEntry(const std::string& name, const std::vector<unsigned char>& bytes)
{
    RawEntry entry;
    entry.name = name;
    entry.method = 8;
    entry.inflatedSize = static_cast<uint32_t>(bytes.size());
    Kivra::CRC::CCRC32X calculator;
    calculator.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    entry.crc = calculator.GetValue();
    wxMemoryOutputStream memory;
    {
        wxZlibOutputStream deflate(memory, 9, wxZLIB_NO_HEADER);
        deflate.Write(bytes.data(), bytes.size());
    }
    entry.data.resize(memory.GetSize());
    memory.CopyTo(entry.data.data(), entry.data.size());
    return entry;
}

} // namespace TestSupport
