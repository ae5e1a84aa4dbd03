#include "tamlo/filestream/CIOFileStream.h"

namespace Tamlo::FileStream
{

CIOFileStream::CIOFileStream(wxFFile* file)
    : wxFFileInputStream(*file), wxFFileOutputStream(*file), m_file(file)
{
}

CIOFileStream::~CIOFileStream()
{
    m_file->Close();
}

bool CIOFileStream::IsOk() const
{
    return m_file->IsOpened();
}

wxFileOffset CIOFileStream::GetLength() const
{
    return m_file->IsOpened() ? m_file->Length() : wxInvalidOffset;
}

bool CIOFileStream::Close()
{
    return m_file->Close();
}

} // namespace Tamlo::FileStream
