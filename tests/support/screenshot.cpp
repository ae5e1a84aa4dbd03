#include "screenshot.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/window.h>

namespace TestSupport
{
void SaveScreenshot(wxWindow& window, const wxString& name)
{
    window.Raise();
    window.Update();
    wxYield();
    const wxRect rect = window.GetScreenRect();
    wxBitmap shot(rect.width, rect.height);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet; // a screenshot that cannot be saved is no test failure
    shot.SaveFile(name + ".png", wxBITMAP_TYPE_PNG);
}
} // namespace TestSupport
