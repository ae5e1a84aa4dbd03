#pragma once

#include <wx/string.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport
{
// A fresh folder for one test, made in the system's temporary folder;
// removed with everything in it afterwards, also folders that a test left
// without permissions. SystemTempFolder also puts it in the place of the
// system's temporary folder for the transfer folders.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const wxString& Path() const { return m_path; }
    const std::filesystem::path& FsPath() const { return m_fsPath; }
    // Path of a name inside the folder, as the toolkit takes it.
    wxString operator/(const std::string& name) const;

private:
    std::filesystem::path m_fsPath;
    wxString m_path;
};

// The TempFolders alive in this process.
std::vector<std::filesystem::path> LiveTempFolders();

wxString ToWx(const std::filesystem::path& path);
std::vector<unsigned char> ReadBytes(const wxString& path);
void WriteBytes(const wxString& path, const std::vector<unsigned char>& bytes);
} // namespace TestSupport

namespace TestSupport
{
// Makes one file impossible to remove while it lives: the folder that holds it
// is made read-only, or, for root, whom that does not stop, the file is made
// immutable. Active() is false when neither can be done here.
class UndeletableFile
{
public:
    explicit UndeletableFile(const wxString& path);
    ~UndeletableFile();
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;

    bool Active() const { return m_immutable || m_readOnlyFolder; }
    // The error a removal or replacement of the file meets while it lives.
    int Error() const { return m_immutable ? EPERM : EACCES; }

private:
    bool SetImmutable(bool on);

    wxString m_path;
    bool m_immutable = false;
    bool m_readOnlyFolder = false;
};
} // namespace TestSupport
