// Feeds arbitrary bytes to the two readers of files that come from outside:
// as a program file to CBINFileInputStream (read to the end, CRC-32 asked for)
// and as a bank archive to CZip::Unzip, with the rules a send unpacks it by,
// which must neither crash, nor assert, nor write outside its target folder.

#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"
#include "tamlo/zip/CZip.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace
{

class CNoProgress : public Tamlo::Zip::IZip
{
public:
    int32_t OnProgress(double) override { return 0; }
};

wxString g_folder;

// A bank's 50 programs of at most 332 bytes each, hidden entries skipped. The
// container's own limits would let an archive of 256 KB unpack 250 MB of
// zeros, which takes half a minute in the fuzz build, most of it the CRC-32.
const Tamlo::Zip::CZip::UnzipRules SendRules{50, 332, true};

void AbortOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    std::abort();
}

void WriteInput(const wxString& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.fn_str(), "wb");
    if (file != nullptr)
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// Unpacking writes below its target folder only: beside it there is only the input.
void CheckNothingBesideTarget()
{
    wxDir folder(g_folder);
    wxString name;
    for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = folder.GetNext(&name))
    {
        if (name != "input" && name != "target")
        {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer initializer;
    wxSetAssertHandler(AbortOnAssert);
    wxLog::EnableLogging(false);
    std::string pattern = "/tmp/fuzz_files-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::abort();
    }
    g_folder = pattern;
    std::atexit([] { Tamlo::FS::RemoveDirRecursive(g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString input = g_folder + "/input";
    WriteInput(input, data, size);

    {
        Tamlo::FileStream::CMetaData meta;
        Tamlo::FileStream::CBINFileInputStream stream(input, &meta, size % 2 == 0);
        if (stream.IsOk())
        {
            uint8_t buffer[4096];
            while (stream.Read(buffer, sizeof buffer).LastRead() > 0)
            {
            }
            meta.GetCRC32();
        }
    }

    CNoProgress progress;
    const wxString target = g_folder + "/target";
    int error = 0;
    if (!wxMkdir(target))
    {
        std::abort();
    }
    {
        const Tamlo::FS::CFileDescriptor folder =
            Tamlo::FS::EnterFolderAt(AT_FDCWD, target.fn_str(), Tamlo::FS::Links::NotFollowed,
                                     Tamlo::FS::Missing::Fail, error);
        // Refused or not, nothing may land beside the target folder.
        (void)Tamlo::Zip::CZip(input, &progress).Unzip(folder, target, SendRules);
    }
    CheckNothingBesideTarget();
    Tamlo::FS::RemoveDirRecursive(target);
    return 0;
}
