/*
 * Switches menu items and their matching buttons on or off in pairs, looked up by XRC name; either
 * half of a pair may be absent.
 */
#include "app/CControlEnabler.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

void CControlEnabler::EnableMidiControls(bool enable)
{
    Enable("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST", enable);
    Enable("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS", enable);
}

void CControlEnabler::EnableBankControls(bool enable)
{
    Enable("ID_MENUITEM_PERF_BANK_DOWNLOAD", "ID_TOOL_PERF_BANK_DOWNLOAD", enable);
    Enable("ID_MENUITEM_PATCH_BANK_DOWNLOAD", "ID_TOOL_PATCH_BANK_DOWNLOAD", enable);
    Enable("ID_MENUITEM_PERF_BANK_UPLOAD", "ID_TOOL_PERF_BANK_UPLOAD", enable);
    Enable("ID_MENUITEM_PATCH_BANK_UPLOAD", "ID_TOOL_PATCH_BANK_UPLOAD", enable);
}

void CControlEnabler::Enable(const char* menuItem, const char* button, bool enable)
{
    if (wxMenuBar* menuBar = m_frame.GetMenuBar())
    {
        // Checked first, since wxMenuBar::Enable asserts on an id the menu bar does not hold.
        if (menuBar->FindItem(XRCID(menuItem)))
            menuBar->Enable(XRCID(menuItem), enable);
    }
    // A button the frame lacks is skipped.
    if (wxWindow* control = m_frame.FindWindow(XRCID(button)))
        control->Enable(enable);
}
