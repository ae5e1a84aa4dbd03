#pragma once

#include <wx/string.h>

namespace Tamlo::FileStream
{

// A 4-character file-type tag; the terminator keeps it readable as a C string.
class CTag
{
public:
    // At most the first four bytes of the text (Latin-1); a text that does
    // not convert gives the empty tag.
    explicit CTag(const wxString& text = wxEmptyString);

    // The one empty tag (four zero bytes) that new records copy.
    static const CTag& Empty();

    // Compares the four character bytes, not the terminator.
    bool operator==(const CTag& other) const;
    bool operator!=(const CTag& other) const { return !(*this == other); }

    wxString ToString() const;
    const char* GetBytes() const { return m_chars; }

private:
    char m_chars[5];
};

} // namespace Tamlo::FileStream
