#pragma once

#include <wx/string.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TamloTest
{

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Path of a name inside the folder, as the toolkit takes it.
    wxString operator/(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

wxString ToWx(const std::filesystem::path& path);
std::vector<unsigned char> ReadBytes(const wxString& path);
void WriteBytes(const wxString& path, const std::vector<unsigned char>& bytes);

} // namespace TamloTest
