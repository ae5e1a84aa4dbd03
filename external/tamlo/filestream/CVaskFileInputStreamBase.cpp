/*
 * Reads a whole file, opened by path or handed over as a descriptor, by forwarding reads, seeks
 * and length queries to one wxFFileInputStream. Whether the file opened is taken once, at
 * construction, into m_opened, which is declared after m_stream and so is initialized after it.
 * Each call checks that flag first and then either does nothing or answers wxInvalidOffset.
 */
#include "tamlo/filestream/CVaskFileInputStreamBase.h"

#include "tamlo/fs/OpenFile.h"

#include <utility>

namespace Tamlo::FileStream
{

CVaskFileInputStreamBase::CVaskFileInputStreamBase(const wxString& path, CMetaData* meta)
    : CVaskFileStreamBase(path), m_stream(path, "rb"), m_meta(meta), m_opened(m_stream.IsOk())
{
    // Replaces the base's FSE_INTERNAL. A file that fails to open shows through the stream's state
    // in IsOk, not through this code.
    m_error = FSE_SUCCESS;
}

CVaskFileInputStreamBase::CVaskFileInputStreamBase(FS::CFileDescriptor file, const wxString& path,
                                                   CMetaData* meta)
    : CVaskFileStreamBase(path), m_stream(FS::ToStream(std::move(file), "rb")), m_meta(meta),
      m_opened(m_stream.IsOk())
{
    m_error = FSE_SUCCESS;
}

CVaskFileInputStreamBase::~CVaskFileInputStreamBase() = default;

bool CVaskFileInputStreamBase::IsOk() const
{
    return m_stream.IsOk() && m_error == FSE_SUCCESS;
}

Stream::IInput& CVaskFileInputStreamBase::Read(void* buffer, size_t count)
{
    if (m_opened)
    {
        // A short read shows only through LastRead. The returned reference lets reads be chained.
        m_stream.Read(buffer, count);
    }
    return *this;
}

size_t CVaskFileInputStreamBase::LastRead() const
{
    return m_stream.LastRead();
}

wxFileOffset CVaskFileInputStreamBase::Seek(wxFileOffset offset)
{
    // Offsets always count from the start of the file.
    return m_opened ? m_stream.SeekI(offset, wxFromStart) : wxInvalidOffset;
}

wxFileOffset CVaskFileInputStreamBase::Tell() const
{
    return m_opened ? m_stream.TellI() : wxInvalidOffset;
}

wxFileOffset CVaskFileInputStreamBase::GetLength() const
{
    return m_opened ? m_stream.GetLength() : wxInvalidOffset;
}

} // namespace Tamlo::FileStream
