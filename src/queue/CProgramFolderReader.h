#pragma once

#include "queue/CProgramFileReader.h"
#include "tamlo/fs/CFolderWalk.h"
#include "tamlo/fs/CHeldFolder.h"
#include "tamlo/zip/CZip.h"

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Queue
{
// Reads the program files of a send once, from the folder they were
// unpacked into: each file is opened through the descriptor of the folder
// that holds it as the walk finds it, and read whole there. What is checked
// afterwards is what is sent; a file put in place of another later is never
// read. A link in the tree, or a file that the system fails to open, ends
// the reading: what a link leads to is no file of the bank, and a part of a
// bank is no bank.
class CProgramFolderReader : private Tamlo::FS::CFolderWalk
{
public:
    // One file found, by its full path, which serves texts, and its path
    // below the folder.
    struct File
    {
        wxString path;
        wxString name;
        // In bytes, as it was opened; -1 when it did not open.
        long long size;
        // Why the file could not be read; empty when it was.
        wxString error;
        CProgramFileReader::Program program;
    };

    // The folder stays held while the reader lives; its path names the files
    // in texts. Files past maxFiles are counted, not read: they are more
    // than a bank holds.
    CProgramFolderReader(const Tamlo::FS::CHeldFolder& folder, std::size_t maxFiles);

    // Reads every file below the folder, once, hidden entries left out. 0,
    // or the error number of a folder that could not be listed, of a file
    // that could not be opened (a link too), or of a name that is no text:
    // then nothing is kept.
    [[nodiscard]] int Read();
    // Why Read failed: the folder that could not be listed, or the file
    // that could not be opened, named by its path below the folder, as the
    // archive names it; with the system's reason.
    const wxString& GetFailure() const { return m_failure; }

    // The files found, read or not.
    std::size_t GetCount() const { return m_count; }
    // The files read, sorted by path so that the send order is reproducible.
    std::vector<File>& GetFiles() { return m_files; }
    // Whether the files found are exactly the files written: the same paths
    // below the folder and the same sizes, none more and none fewer.
    [[nodiscard]] bool
    HoldsExactly(const std::vector<Tamlo::Zip::CZip::WrittenFile>& written) const;

private:
    bool Takes(const char* name) const override;
    int OnFile(int folder, const std::string& folderPath, const char* name) override;
    int OnFolderDone(int parent, const char* name) override;

    const Tamlo::FS::CHeldFolder m_folder;
    const wxString m_prefix;
    const std::size_t m_maxFiles;
    std::size_t m_count = 0;
    std::vector<File> m_files;
    // The file that could not be opened, below the folder; empty when none.
    wxString m_unopened;
    wxString m_failure;
};
} // namespace Queue
