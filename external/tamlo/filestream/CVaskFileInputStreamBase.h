#pragma once

#include "tamlo/filestream/CMetaData.h"
#include "tamlo/filestream/CVaskFileStreamBase.h"
#include "tamlo/fs/CFileDescriptor.h"
#include "tamlo/stream/IInput.h"

#include <wx/wfstream.h>

namespace Tamlo::FileStream
{

// An input stream over a whole file, with the caller's record to fill.
class CVaskFileInputStreamBase : public Stream::IInput, public CVaskFileStreamBase
{
public:
    // meta is not owned and must outlive the stream. A file that does not
    // open leaves the error at 0; IsOk reports it.
    CVaskFileInputStreamBase(const wxString& path, CMetaData* meta);
    // Reads a file that the caller opened; the path names it.
    CVaskFileInputStreamBase(FS::CFileDescriptor file, const wxString& path, CMetaData* meta);
    ~CVaskFileInputStreamBase() override;

    bool IsOk() const override;
    IInput& Read(void* buffer, size_t count) override;
    size_t LastRead() const override;
    wxFileOffset Seek(wxFileOffset offset) override;
    wxFileOffset Tell() const override;
    wxFileOffset GetLength() const override;

protected:
    wxFFileInputStream m_stream;
    CMetaData* m_meta;
    // The toolkit asserts on a closed file, so nothing touches one.
    bool m_opened;
};

} // namespace Tamlo::FileStream
