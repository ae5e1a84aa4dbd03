#pragma once

#include <cstddef>

namespace Tamlo::FS
{

// Owns one open file descriptor and closes it when it goes.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept;
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Gives the descriptor up to a new owner: -1 here afterwards.
    [[nodiscard]] int Release();

    // The file's size in bytes; -1 when it cannot be told.
    long long Size() const;
    // Moves the file position as lseek does: the new position, or -1 with
    // errno set.
    long long Seek(long long offset, int whence) const;

    // Writes all the bytes, however many calls that takes, and again after
    // a signal cut a call short: 0, or the error number of the call that
    // failed. done counts the bytes written either way.
    [[nodiscard]] int WriteAll(const void* bytes, std::size_t size, std::size_t& done) const;

    // Closes now. The error number when the close failed (a full disk may
    // show only here), else 0; the descriptor is released either way.
    [[nodiscard]] int Close();

private:
    int m_fd = -1;
};

} // namespace Tamlo::FS
