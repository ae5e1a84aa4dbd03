#include "tamlo/zip/CZip.h"

#include "tamlo/fs/CReplacementFile.h"
#include "tamlo/zip/CDescriptorInputStream.h"

#include <wx/log.h>

#include <cerrno>

// What packing and unpacking share: the results and the progress. Each has
// its steps in a file of its own, CZipPack.cpp and CZipUnpack.cpp.
namespace Tamlo::Zip
{

CZip::CZip(const wxString& archive, IZip* progress) : m_archive(archive), m_progress(progress) {}

CZip::Result CZip::Fail(Problem problem, int systemError)
{
    m_problem = problem;
    // A failure the system did not name is still the system's.
    if (problem == Problem::CannotRead || problem == Problem::CannotWrite)
    {
        m_reason = wxSysErrorMsgStr(systemError != 0 ? systemError : EIO);
    }
    return Failed;
}

CZip::Result CZip::FailReplacing(int error, Problem problem)
{
    m_problem = problem;
    m_reason = FS::CReplacementFile::Reason(error);
    return Failed;
}

CZip::Result CZip::FailReading(int error)
{
    m_problem = Problem::CannotRead;
    m_reason = error != 0 ? wxSysErrorMsgStr(error) : wxString("not a regular file");
    return Failed;
}

CZip::Result CZip::FailArchive(const CDescriptorInputStream& in)
{
    return Fail(in.GetSystemError() != 0 ? Problem::CannotRead : Problem::Corrupt,
                in.GetSystemError());
}

bool CZip::ReportProgress(double done, double total)
{
    return m_progress->OnProgress(total > 0 ? done / total * 100.0 : 100.0) != 0;
}

} // namespace Tamlo::Zip
