#pragma once

#include "tamlo/filestream/CMetaData.h"

#include <wx/string.h>

#include <cstddef>
#include <vector>

namespace Queue
{
struct BankFileType;

// Reads the program files of a send. The manager reads every file of an
// archive with it before anything is sent, and each send step reads its file
// with it again to send it: both find the same faults in the same words.
class CProgramFileReader
{
public:
    // One program file as read.
    struct Program
    {
        Tamlo::FileStream::CMetaData meta;
        // The first `length` bytes go to the instrument: the data, less the
        // byte that the type of the file's tag trims.
        std::vector<unsigned char> buffer;
        std::size_t length = 0;
    };

    // The largest program file of either format version: a larger entry of
    // an archive is no program file.
    static const int kMaxFileSize;

    // For the files of one archive sent into a bank of the type, which holds
    // programsPerBank programs.
    CProgramFileReader(const BankFileType& type, int programsPerBank);

    // Reads a file whole, its checksum checked; empty when it was read, else
    // why not.
    [[nodiscard]] static wxString Read(const wxString& path, Program& program);
    // Reads a file of the archive and checks it against the bank and the
    // files checked before it; empty when it may be sent, else the text that
    // refuses the archive.
    [[nodiscard]] wxString ReadChecked(const wxString& path, Program& program);

private:
    // What is wrong with a file that was read, in a bank of the type; empty
    // when nothing is.
    wxString Problem(const wxString& path, const Program& program) const;

    const BankFileType& m_type;
    // The program numbers of the files checked so far.
    std::vector<bool> m_taken;
};
} // namespace Queue
