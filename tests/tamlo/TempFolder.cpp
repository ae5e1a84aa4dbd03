/*
 * Gives each tamlo test a fresh folder under the file system's temporary directory, removed with
 * its contents by the destructor, plus path conversion to wxString and whole-file byte reading and
 * writing.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace TamloTest
{

TempFolder::TempFolder()
{
    // temp_directory_path throws a filesystem_error when the directory it finds is not one.
    std::string pattern = (std::filesystem::temp_directory_path() / "tamlo-test-XXXXXX").string();
    // The name is written into the string's own buffer in place.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Tests may leave folders without permissions behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
    {
        // Permissions are added before the iterator descends, so emptied folders a test locked can
        // still be entered.
        if (entry.is_directory() && !entry.is_symlink())
        {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // Errors are ignored, so the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
}

wxString TempFolder::operator/(const std::string& name) const
{
    return ToWx(m_path / name);
}

wxString ToWx(const std::filesystem::path& path)
{
    return wxString::FromUTF8(path.string());
}

std::vector<unsigned char> ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    // A missing file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const wxString& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace TamloTest
