#pragma once

#include <wx/ffile.h>
#include <wx/wfstream.h>

#include <memory>

namespace Tamlo::FileStream
{

// Input and output stream over one open file, so that bytes written through
// the output side can be read back through the input side.
class CIOFileStream : public wxFFileInputStream, public wxFFileOutputStream
{
public:
    // Takes ownership of the file.
    explicit CIOFileStream(wxFFile* file);
    ~CIOFileStream() override;

    // True while the file is open.
    bool IsOk() const override;
    wxFileOffset GetLength() const override;
    // Closes the shared file; false when closing failed (buffered data lost).
    bool Close() override;
    // Hands what is buffered to the system; false when it cannot be stored.
    bool Flush();
    // The open file's descriptor; -1 when it is closed.
    int GetDescriptor() const;

private:
    std::unique_ptr<wxFFile> m_file;
};

} // namespace Tamlo::FileStream
