/*
 * Walks the unpacked folder once, opening each non-hidden file through its parent's descriptor and
 * reading it with CProgramFileReader. The walk calls Takes, OnFile and OnFolderDone, which fill
 * the count and the file list. Read must run before GetFiles or HoldsExactly mean anything: a
 * failed walk clears both, and a successful one sorts the files by path.
 */
#include "queue/CProgramFolderReader.h"

#include "queue/FolderListing.h"
#include "tamlo/fs/FileSystem.h"
#include "tamlo/fs/OpenFile.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Queue
{
CProgramFolderReader::CProgramFolderReader(const Tamlo::FS::CHeldFolder& folder,
                                           std::size_t maxFiles)
    : m_folder(folder), m_prefix(Tamlo::FS::WithSeparator(folder.GetPath())), m_maxFiles(maxFiles)
{
}

int CProgramFolderReader::Read()
{
    const int error = WalkFolder(*this, m_folder.GetDescriptor());
    if (error != 0)
    {
        m_count = 0;
        m_files.clear();
        // A file that could not be opened is named with the system's reason; otherwise the error
        // is told as a listing failure.
        m_failure = m_unopened.empty()
                        ? ListingFailure(error)
                        : CProgramFileReader::CannotOpen(m_unopened, wxSysErrorMsgStr(error));
        return error;
    }
    // HoldsExactly relies on this order: it sorts the written files the same way and compares them
    // index by index.
    std::sort(m_files.begin(), m_files.end(),
              [](const File& a, const File& b) { return a.path.Cmp(b.path) < 0; });
    return 0;
}

bool CProgramFolderReader::Takes(const char* name) const
{
    return name[0] != '.';
}

int CProgramFolderReader::OnFile(int folder, const std::string& folderPath, const char* name)
{
    const wxString relative((folderPath + name).c_str(), *wxConvFileName);
    // A file whose name is no text here could not be named in a refusal.
    if (relative.empty())
        return EILSEQ;
    // Files past the limit are counted but not opened; with maxFiles 2 and three files, m_count is
    // 3 and m_files holds 2, so HoldsExactly fails.
    if (++m_count > m_maxFiles)
        return 0;
    int error;
    Tamlo::FS::CFileDescriptor file = Tamlo::FS::OpenRegularFileAt(folder, name, error);
    if (error != 0)
    {
        m_unopened = relative;
        return error;
    }
    // Anything else that does not open as a regular file is told as the
    // reader tells it.
    File found{m_prefix + relative, relative, file.Size(), wxString(), {}};
    // A read failure stays in the entry's error rather than ending the walk.
    found.error = CProgramFileReader::Read(std::move(file), found.path, found.program);
    m_files.push_back(std::move(found));
    return 0;
}

bool CProgramFolderReader::HoldsExactly(
    const std::vector<Tamlo::Zip::CZip::WrittenFile>& written) const
{
    if (m_count != written.size() || m_files.size() != written.size())
        return false;
    std::vector<const Tamlo::Zip::CZip::WrittenFile*> sorted;
    for (const auto& file : written)
        sorted.push_back(&file);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->path.Cmp(b->path) < 0; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (m_files[i].name != sorted[i]->path || m_files[i].size != sorted[i]->size)
            return false;
    return true;
}

int CProgramFolderReader::OnFolderDone(int, const char*)
{
    return 0;
}
} // namespace Queue
