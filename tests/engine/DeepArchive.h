#pragma once

#include "program_files.h"
#include "raw_zip.h"
#include "temp_folder.h"

#include <wx/string.h>

#include <string>

// A bank archive of 50 kit programs (247 bytes each, the program's pattern)
// written into the folder, each in a folder of its own `depth` levels deep:
// one letter a level, shared down to the last, which is the program's own,
// so the folders number depth + 49. Depth 0 gives a flat archive. Empty when
// it could not be written.
inline wxString WriteDeepKitArchive(const wxString& folder, int depth)
{
    std::vector<TestSupport::RawEntry> entries;
    for (int program = 0; program < 50; ++program)
    {
        const wxString name = wxString::Format("Kit %03d.qvxk", program);
        const wxString file = folder + "/" + name;
        if (!TestSupport::WriteProgramFile(file, "qvxk", 0x40, program, 0,
                                           TestSupport::PatternBytes(247, unsigned(program))))
            return wxString();
        TestSupport::RawEntry entry;
        for (int level = 1; level < depth; ++level)
            entry.name += "a/";
        if (depth > 0)
            entry.name +=
                std::string(1, char(program < 26 ? 'A' + program : 'a' + program - 26)) + "/";
        entry.name += name.ToStdString();
        entry.data = TestSupport::ReadBytes(file);
        entries.push_back(entry);
    }
    const wxString archive = folder + wxString::Format("/deep-%d.qvx_kitbank", depth);
    TestSupport::WriteBytes(archive, TestSupport::BuildRawZip(entries));
    return archive;
}
