#pragma once

// Writing and reading "CBIN" program files and bank archives in tests.
// Header-only: the tests that include it link the file library themselves.

#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/filestream/CBINFileOutputStream.h"
#include "tamlo/filestream/CMetaData.h"

#include <wx/ffile.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace TestSupport
{
using ByteVector = std::vector<std::uint8_t>;

// Bytes that differ from slot to slot.
inline ByteVector PatternBytes(std::size_t size, unsigned seed)
{
    ByteVector bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 7 + seed * 13) & 0x7F);
    return bytes;
}

struct ProgramFile
{
    bool ok = false;
    int bank = -1;
    int program = -1;
    int param1 = -1;
    int param2 = -1;
    wxString tag;
    ByteVector data;
};

inline bool WriteProgramFile(const wxString& path, const wxString& tag, int bank, int program,
                             int param1, const ByteVector& data)
{
    Tamlo::FileStream::CMetaData meta;
    meta.SetBank(bank);
    meta.SetProgram(program);
    meta.SetParam1(param1);
    meta.SetTag(Tamlo::FileStream::CTag(tag));
    Tamlo::FileStream::CBINFileOutputStream file(path, &meta, 0);
    if (!file.IsOk())
        return false;
    file.Write(data.data(), data.size());
    return file.Close();
}

inline ProgramFile ReadProgramFile(const wxString& path)
{
    ProgramFile result;
    Tamlo::FileStream::CMetaData meta;
    Tamlo::FileStream::CBINFileInputStream file(path, &meta, false);
    if (!file.IsOk())
        return result;
    result.data.resize(std::size_t(file.GetLength()));
    file.Read(result.data.data(), result.data.size());
    result.ok = file.LastRead() == result.data.size();
    result.bank = meta.GetBank();
    result.program = meta.GetProgram();
    result.param1 = meta.GetParam1();
    result.param2 = meta.GetParam2();
    result.tag = meta.GetTag().ToString();
    return result;
}

// Flips one data byte, leaving the checksum as it was.
inline void DamageProgramFile(const wxString& path)
{
    wxFFile file(path, "r+b");
    file.Seek(24);
    char byte = 0;
    file.Read(&byte, 1);
    byte ^= 0x55;
    file.Seek(24);
    file.Write(&byte, 1);
}

// Entry names of a zip archive in archive order; empty when it does not open.
inline std::vector<wxString> ArchiveEntries(const wxString& path)
{
    std::vector<wxString> names;
    wxFFileInputStream in(path);
    if (!in.IsOk())
        return names;
    wxZipInputStream zip(in);
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
        names.push_back(entry->GetName(wxPATH_UNIX));
    return names;
}
} // namespace TestSupport
