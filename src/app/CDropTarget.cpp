/*
 * Hands a single dropped file to the engine; other counts are refused.
 */
#include "app/CDropTarget.h"

#include "app/IEngine.h"

bool CDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    if (files.size() != 1)
        return false;
    m_engine.OpenFile(files[0]);
    return true;
}
