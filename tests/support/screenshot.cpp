#include "screenshot.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace TestSupport
{
wxImage CaptureScreen(wxWindow& window)
{
    // Give the window the time to draw itself where another one stood.
    window.Raise();
    window.Refresh();
    for (int i = 0; i < 10; ++i)
    {
        wxYield();
        wxMilliSleep(20);
    }
    const wxRect rect = window.GetScreenRect();
    wxLogNull quiet; // a screenshot that cannot be taken reports no error of its own
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // On GTK 3 a screen DC reads the root window without the windows on it,
    // which shows whatever stood there before; the X server's own image of
    // the screen is right.
    const wxString file = wxFileName::CreateTempFileName("screenshot");
    const wxString target = "png:" + file;
    const wxString crop = wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const char* const command[] = {"import",     "-window",      "root", "-crop",
                                   crop.c_str(), target.c_str(), nullptr};
    wxImage image;
    if (!file.empty() && wxExecute(const_cast<char**>(command), wxEXEC_SYNC | wxEXEC_BLOCK) == 0)
        image.LoadFile(file, wxBITMAP_TYPE_PNG);
    if (!file.empty())
        wxRemoveFile(file);
    if (image.IsOk())
        return image;
    wxBitmap shot(rect.width, rect.height);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

void SaveScreenshot(wxWindow& window, const wxString& name)
{
    const wxImage image = CaptureScreen(window);
    // Beside the test program, where ctest runs it: a run by hand from any
    // folder puts its pictures there too.
    const wxString file =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPathWithSep() + name + ".png";
    wxLogNull quiet; // a screenshot that cannot be taken is no test failure
    if (image.IsOk())
        image.SaveFile(file, wxBITMAP_TYPE_PNG);
}
} // namespace TestSupport
