/*
 * Writes through an owned file descriptor for the toolkit's output stream, then lets the caller
 * either close the file and learn whether anything failed, or take the file back still open.
 */
#include "tamlo/zip/CDescriptorOutputStream.h"

#include <utility>

namespace Tamlo::Zip
{

CDescriptorOutputStream::CDescriptorOutputStream(FS::CFileDescriptor file)
    : CDescriptorStreamBase(std::move(file))
{
}

bool CDescriptorOutputStream::CloseFile()
{
    const int error = m_file.Close();
    if (error != 0)
    {
        Failed(error);
    }
    // The first system error kept from any earlier call counts here as well as the stream's own
    // state.
    return GetSystemError() == 0 && m_lasterror == wxSTREAM_NO_ERROR;
}

FS::CFileDescriptor CDescriptorOutputStream::ReleaseFile()
{
    return std::move(m_file);
}

size_t CDescriptorOutputStream::OnSysWrite(const void* buffer, size_t size)
{
    size_t done = 0;
    if (const int error = m_file.WriteAll(buffer, size, done))
    {
        Failed(error);
        m_lasterror = wxSTREAM_WRITE_ERROR;
    }
    return done;
}

} // namespace Tamlo::Zip
