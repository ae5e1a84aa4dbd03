/*
 * Builds, compares and prints the four-byte file-type tag, converting through Latin-1 both ways.
 */
#include "tamlo/filestream/CTag.h"

#include <wx/strconv.h>

#include <cstring>

namespace Tamlo::FileStream
{

CTag::CTag(const wxString& text)
{
    // Zeroing all five bytes pads a short text and keeps the terminator: "AB" gives 'A','B',0,0,0.
    std::memset(m_chars, 0, sizeof m_chars);
    const wxCharBuffer narrow = text.mb_str(wxConvISO8859_1);
    if (narrow.data() == nullptr)
    {
        return;
    }
    // An embedded NUL ends the copy early, so the bytes after it stay zero.
    for (size_t i = 0; i < 4 && i < narrow.length() && narrow[i] != '\0'; ++i)
    {
        m_chars[i] = narrow[i];
    }
}

const CTag& CTag::Empty()
{
    static const CTag empty{wxEmptyString};
    return empty;
}

bool CTag::operator==(const CTag& other) const
{
    return std::memcmp(m_chars, other.m_chars, 4) == 0;
}

wxString CTag::ToString() const
{
    return wxString(m_chars, wxConvISO8859_1);
}

} // namespace Tamlo::FileStream
