#include "tamlo/filestream/CIOFileStream.h"

#include <cstdio>

namespace Tamlo::FileStream
{

CIOFileStream::CIOFileStream(wxFFile* file)
    : wxFFileInputStream(*file), wxFFileOutputStream(*file), m_file(file)
{
}

CIOFileStream::~CIOFileStream()
{
    Close();
}

bool CIOFileStream::IsOk() const
{
    return m_file->IsOpened();
}

wxFileOffset CIOFileStream::GetLength() const
{
    return m_file->IsOpened() ? m_file->Length() : wxInvalidOffset;
}

bool CIOFileStream::Flush()
{
    return m_file->IsOpened() && m_file->Flush();
}

int CIOFileStream::GetDescriptor() const
{
    return m_file->IsOpened() ? fileno(m_file->fp()) : -1;
}

bool CIOFileStream::Close()
{
    if (m_file->Close())
    {
        return true;
    }
    // The C library has released the FILE even though closing failed, but the
    // toolkit still holds it and would close it a second time.
    m_file->Detach();
    return false;
}

} // namespace Tamlo::FileStream
