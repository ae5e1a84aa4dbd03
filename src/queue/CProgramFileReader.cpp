#include "queue/CProgramFileReader.h"

#include "protocol/progdump/CProgDump.h"
#include "queue/BankFileType.h"
#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/filestream/CBINHeader.h"
#include "tamlo/filestream/FileStreamError.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <utility>

namespace Queue
{

const int CProgramFileReader::kMaxFileSize =
    int(std::max(Tamlo::FileStream::CBINHeader::Version0Size +
                     Tamlo::FileStream::CBINHeader::Version0TrailerSize,
                 Tamlo::FileStream::CBINHeader::Version1Size)) +
    Protocol::ProgDump::CProgDump::kMaxProgramSize;

CProgramFileReader::CProgramFileReader(const BankFileType& type, int programsPerBank)
    : m_type(type), m_taken(programsPerBank, false)
{
}

wxString CProgramFileReader::Read(Tamlo::FS::CFileDescriptor file, const wxString& path,
                                  Program& program)
{
    // A file that cannot be read is told in the reader's words; the
    // toolkit's log would show a second box beside them.
    wxLogNull quiet;
    Tamlo::FileStream::CBINFileInputStream stream(std::move(file), path, &program.meta, false);
    if (!stream.IsOk())
        return CannotOpen(path, Tamlo::FileStream::GetFileStreamErrorText(stream.GetError()));
    const BankFileType* const type = BankFileType::WithTag(program.meta.GetTag());
    const std::size_t length = std::size_t(stream.GetLength());
    program.length = type ? type->SentLength(length) : length;
    if (program.length > std::size_t(Protocol::ProgDump::CProgDump::kMaxProgramSize))
        return wxString();
    program.buffer.assign(program.length * 8 / 7, 0);
    stream.Read(program.buffer.data(), program.length);
    if (stream.LastRead() != program.length)
        return CannotOpen(
            path, Tamlo::FileStream::GetFileStreamErrorText(Tamlo::FileStream::FSE_STREAM_READ));
    return wxString();
}

wxString CProgramFileReader::CannotOpen(const wxString& path, const wxString& reason)
{
    return "Unable to open file " + path + ": " + reason;
}

wxString CProgramFileReader::Check(const wxString& path, const Program& program)
{
    const wxString problem = Problem(path, program);
    if (!problem.empty())
        return wxString::Format("There was a problem with the bank archive:\n\n%s", problem);
    m_taken[program.meta.GetProgram()] = true;
    return wxString();
}

wxString CProgramFileReader::Problem(const wxString& path, const Program& program) const
{
    const int number = program.meta.GetProgram();
    const int limit = int(m_taken.size());
    if (unsigned(number) >= unsigned(limit))
        return wxString::Format("Program meta data is invalid (entry %d >= %d)", number, limit);
    if (m_taken[number])
        return wxString::Format("Several programs want program destination %d", number + 1);
    const wxString name = wxFileName(path).GetFullName();
    // Program files of another known bank type would fill the slots with
    // data of the wrong kind; files with a tag no type has are taken as they
    // are.
    const BankFileType* const owner = BankFileType::WithTag(program.meta.GetTag());
    if (owner && owner != &m_type)
        return wxString::Format("File %s holds a %s program, not a %s program", name, owner->word,
                                m_type.word);
    // One request carries only so much program data; a larger file is a
    // damaged bank, found before anything is sent.
    if (program.length > std::size_t(Protocol::ProgDump::CProgDump::kMaxProgramSize))
        return wxString::Format("File %s holds too much program data (%lld bytes, max is %d)", name,
                                (long long)program.length,
                                int(Protocol::ProgDump::CProgDump::kMaxProgramSize));
    return wxString();
}
} // namespace Queue
