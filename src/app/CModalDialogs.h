#pragma once

#include <wx/modalhook.h>

#include <functional>
#include <vector>

class wxDialog;

// The modal dialogs that are open, innermost last (bank dialogs, their file
// dialogs, the port dialog, message boxes), so that the program can end them
// all when it has to quit at once.
class CModalDialogs : public wxModalDialogHook
{
public:
    CModalDialogs();
    ~CModalDialogs() override;
    CModalDialogs(const CModalDialogs&) = delete;
    CModalDialogs& operator=(const CModalDialogs&) = delete;

    // Ends the open dialogs, GTK's own questions over them too, as Cancel
    // would, innermost first, and lets no new one open; calls done once none
    // is open any more (at once when none is).
    void EndAll(std::function<void()> done);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void EndInnermost();
    void Done();

    std::vector<wxDialog*> m_open;
    wxDialog* m_ended = nullptr; // the one asked to end, until it has
    std::function<void()> m_done;
    bool m_ending = false;
};
