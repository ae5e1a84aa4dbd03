#pragma once

#include <wx/dnd.h>

class IEngine;

// Takes exactly one dropped file and hands it to the engine side of the
// main window; several files at once are refused.
class CDropTarget : public wxFileDropTarget
{
public:
    explicit CDropTarget(IEngine& engine) : m_engine(engine) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    IEngine& m_engine;
};
