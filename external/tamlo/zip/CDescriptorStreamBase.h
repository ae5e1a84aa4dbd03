#pragma once

#include "tamlo/fs/CFileDescriptor.h"

#include <wx/stream.h>

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace Tamlo::Zip
{

// What the input and the output stream over an owned file descriptor share:
// seeking, the file's length, and the system's error number of the first
// call that failed, so that the user can be told why. Base is wxInputStream
// or wxOutputStream.
template <class Base> class CDescriptorStreamBase : public Base
{
public:
    bool IsOk() const override { return m_file.IsOpen() && Base::IsOk(); }
    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override { return m_file.Size(); }

    // The error number of the first call that failed; 0 when none did.
    int GetSystemError() const { return m_systemError; }

protected:
    explicit CDescriptorStreamBase(FS::CFileDescriptor file) : m_file(std::move(file)) {}

    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override
    {
        // Seek modes are handed to lseek as they are.
        static_assert(wxFromStart == SEEK_SET && wxFromCurrent == SEEK_CUR &&
                      wxFromEnd == SEEK_END);
        const wxFileOffset at = m_file.Seek(offset, mode);
        // With the modes checked above, lseek says EINVAL only for a place
        // before the file's start: a reader looked there for a record that
        // the file is too short to hold, and nothing failed in the system.
        if (at < 0 && errno != EINVAL)
        {
            Failed(errno);
        }
        return at;
    }

    wxFileOffset OnSysTell() const override { return m_file.Seek(0, SEEK_CUR); }

    void Failed(int error)
    {
        if (m_systemError == 0)
        {
            m_systemError = error;
        }
    }

    FS::CFileDescriptor m_file;

private:
    int m_systemError = 0;
};

} // namespace Tamlo::Zip
