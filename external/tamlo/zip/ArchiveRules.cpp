#include "tamlo/zip/ArchiveRules.h"

#include <wx/filename.h>

#include <algorithm>
#include <climits>

namespace Tamlo::Zip
{

namespace
{

// Hands each part of a name between its slashes, as the positions of its
// first character and of the one after its last, to visit.
template <class Visit> void ForEachPart(const wxString& name, Visit visit)
{
    for (size_t start = 0; start <= name.length();)
    {
        const size_t slash = name.find('/', start);
        const size_t end = slash == wxString::npos ? name.length() : slash;
        visit(start, end);
        start = end + 1;
    }
}

// Orders paths as a walk of their folders meets them: '/' before every other
// byte, so that all that lies below a folder follows the folder's own name
// at once ("a/b", "a/b/c", "a/b c").
bool InFolderOrder(const std::string& a, const std::string& b)
{
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

// Only file entries are written: each needs a name that stayed safe in
// decoding and a size within the container's limit.
bool FitsTheContainer(const ListedEntry& entry)
{
    return entry.isDir || (IsSafeEntryName(std::string(entry.internalName.utf8_str())) &&
                           entry.size >= 0 && entry.size <= CZip::MaxEntrySize);
}

// Each file entry lands on a file of its own: a second entry for the same
// file would silently replace the first one's bytes, and none may be a file
// where another entry needs a folder. In folder order a clash is always
// between neighbours, so that the cost stays with the length of the names.
bool LandApart(const std::vector<ListedEntry>& entries)
{
    std::vector<std::string> landed;
    for (const ListedEntry& entry : entries)
    {
        if (!entry.isDir)
        {
            landed.emplace_back(LandingPath(entry.internalName).utf8_str());
        }
    }
    std::sort(landed.begin(), landed.end(), InFolderOrder);
    for (size_t i = 1; i < landed.size(); ++i)
    {
        const std::string& above = landed[i - 1];
        const std::string& here = landed[i];
        if (here.compare(0, above.length(), above) == 0 &&
            (here.length() == above.length() || here[above.length()] == '/'))
        {
            return false;
        }
    }
    return true;
}

// The folders that the files need below the target folder, each counted
// once. In byte order all the paths below a folder stand together, so the
// folders that a path shares with any before it are those it shares with
// the one just before it: the cost stays with the length of the names.
size_t FoldersNeeded(const std::vector<const ListedEntry*>& files)
{
    std::vector<std::string> paths;
    for (const ListedEntry* file : files)
    {
        paths.emplace_back(LandingPath(file->internalName).utf8_str());
    }
    std::sort(paths.begin(), paths.end());
    const std::string none;
    size_t folders = 0;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string& path = paths[i];
        const std::string& before = i > 0 ? paths[i - 1] : none;
        const auto shared = std::mismatch(path.begin(), path.end(), before.begin(), before.end());
        folders += static_cast<size_t>(std::count(shared.first, path.end(), '/'));
    }
    return folders;
}

} // namespace

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
    {
        return false;
    }
    if (name.length() >= 2 && name[1] == ':')
    {
        return false;
    }
    size_t start = 0;
    while (start <= name.length())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
        {
            end = name.length();
        }
        if (name.compare(start, end - start, "..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

wxString WritingPath(const wxString& internalName)
{
    wxString path;
    ForEachPart(internalName,
                [&](size_t start, size_t end)
                {
                    if (end == start || (end - start == 1 && internalName[start] == '.'))
                    {
                        return;
                    }
                    if (!path.empty())
                    {
                        path += wxUniChar('/');
                    }
                    path.append(internalName, start, end - start);
                });
    return path;
}

wxString LandingPath(const wxString& internalName)
{
    const wxString path = WritingPath(internalName);
    return wxFileName::IsCaseSensitive() ? path : path.Lower();
}

bool IsHidden(const wxString& internalName)
{
    bool hidden = false;
    ForEachPart(internalName, [&](size_t start, size_t end)
                { hidden = hidden || (end - start > 1 && internalName[start] == '.'); });
    return hidden;
}

bool Takes(const CZip::UnzipRules& rules, const wxString& internalName, bool isDir)
{
    return !isDir && (!rules.skipHidden || !IsHidden(internalName));
}

bool FitsTheFileSystem(size_t targetFolderBytes, const wxString& internalName)
{
    // The buffer lives in the string that it converts.
    const wxString written = WritingPath(internalName);
    const wxScopedCharBuffer path = written.utf8_str();
    const size_t length = path.length();
    // A separator joins the path to the target folder.
    if (targetFolderBytes + 1 + length > PATH_MAX - 1)
    {
        return false;
    }
    for (size_t start = 0; start <= length;)
    {
        const char* slash = std::find(path.data() + start, path.data() + length, '/');
        const size_t end = static_cast<size_t>(slash - path.data());
        if (end - start > NAME_MAX)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

CheckedEntries Check(const std::vector<StoredEntry>& stored,
                     const std::vector<ListedEntry>& entries, const CZip::UnzipRules& rules)
{
    if (stored.empty() ||
        !std::all_of(stored.begin(), stored.end(),
                     [](const StoredEntry& record) { return IsSafeEntryName(record.name); }) ||
        !std::all_of(entries.begin(), entries.end(), FitsTheContainer) || !LandApart(entries))
    {
        return {CZip::Problem::Corrupt, 0};
    }
    std::vector<const ListedEntry*> taken;
    for (const ListedEntry& entry : entries)
    {
        if (Takes(rules, entry.internalName, entry.isDir))
        {
            taken.push_back(&entry);
        }
    }
    if (taken.size() > rules.maxFiles)
    {
        return {CZip::Problem::TooManyFiles, taken.size()};
    }
    const bool tooLarge =
        std::any_of(taken.begin(), taken.end(),
                    [&](const ListedEntry* entry) { return entry->size > rules.maxFileSize; });
    const bool tooManyFolders = FoldersNeeded(taken) > CZip::MaxFolders;
    return {tooLarge || tooManyFolders ? CZip::Problem::Corrupt : CZip::Problem::None,
            taken.size()};
}

} // namespace Tamlo::Zip
