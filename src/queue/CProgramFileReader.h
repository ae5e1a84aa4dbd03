#pragma once

#include "tamlo/filestream/CMetaData.h"
#include "tamlo/fs/CFileDescriptor.h"

#include <wx/string.h>

#include <cstddef>
#include <vector>

namespace Queue
{
struct BankFileType;

// Reads and checks the program files of a send. The manager reads every
// file of an archive with it before anything is sent; the send steps send
// the programs as they were read.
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

    // Reads an open file whole, its checksum checked; the path names it.
    // Empty when it was read, else why not. The data of a file with more
    // than a program can hold is not kept: Check refuses it.
    [[nodiscard]] static wxString Read(Tamlo::FS::CFileDescriptor file, const wxString& path,
                                       Program& program);
    // The text that tells why the file of that path could not be opened.
    static wxString CannotOpen(const wxString& path, const wxString& reason);
    // Checks a program read from a file of the archive against the bank and
    // the programs checked before it; empty when it may be sent, else the
    // text that refuses the archive.
    [[nodiscard]] wxString Check(const wxString& path, const Program& program);

private:
    // What is wrong with a file that was read, in a bank of the type; empty
    // when nothing is.
    wxString Problem(const wxString& path, const Program& program) const;

    const BankFileType& m_type;
    // The program numbers of the files checked so far.
    std::vector<bool> m_taken;
};
} // namespace Queue
