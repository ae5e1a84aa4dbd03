/*
 * Serves the embedded background as XPM data and builds the application's icon bundle by decoding
 * each embedded PNG from memory into an icon.
 */
#include "resources/Resources.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstddef>

namespace
{
#include "background.xpm"

struct EmbeddedFile
{
    const unsigned char* bytes;
    std::size_t length;
};
#include "AppIconData.inc"
} // namespace

const char* const* GetBackgroundXpm()
{
    return background_xpm;
}

wxIconBundle GetAppIcons()
{
    // One icon is added per embedded file.
    wxIconBundle icons;
    for (const EmbeddedFile& file : kEmbeddedFiles)
    {
        wxMemoryInputStream stream(file.bytes, file.length);
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(wxImage(stream, wxBITMAP_TYPE_PNG)));
        icons.AddIcon(icon);
    }
    return icons;
}
