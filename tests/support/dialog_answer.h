#pragma once

#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

class wxDialog;
class wxFileDialog;
class wxString;
class wxWindow;

namespace TestSupport
{
// Plays the user at modal dialogs, in the order they open. An answer given
// with Answer ends the dialog before it is shown (native message and file
// boxes cannot be ended from outside once they run); one given with Then
// acts once the dialog is on screen and ends it (or clicks in it). A dialog
// left open after ten seconds, or one that opens when no answer is left, is
// ended with wxID_ABORT and fails the test, so a broken test fails instead
// of hanging.
class DialogAnswers : public wxModalDialogHook
{
public:
    using Action = std::function<void(wxDialog&)>;

    DialogAnswers();
    ~DialogAnswers() override;

    using Check = std::function<void(wxDialog&)>;

    // The next dialog ends with the id before it shows, after check looked at it.
    DialogAnswers& Answer(int id, Check check = {});
    // The next dialog is shown and handed to the action.
    DialogAnswers& Then(Action action);
    // How many dialogs were shown so far.
    int Shown() const { return m_shown; }
    bool AllUsed() const { return m_next == m_actions.size(); }

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void Act();

    struct Step
    {
        int id;
        Check check;
        Action action;
    };
    std::vector<Step> m_actions;
    std::size_t m_next = 0;
    struct Open
    {
        wxDialog* dialog;
        Action action; // empty once done
    };
    std::vector<Open> m_open;
    wxTimer m_timer;
    wxLongLong m_started;
    int m_shown = 0;
};

// A check of DialogAnswers::Answer for a dialog that must be a file dialog.
DialogAnswers::Check OnFiles(std::function<void(wxFileDialog&)> check);

// Sets the path in a file dialog, as if the user had chosen it; answer the
// dialog with wxID_OK.
void ChooseFile(wxFileDialog& files, const wxString& path);

// Sets the path in GTK's own chooser of a file dialog as the file system's
// bytes, which the toolkit would first convert, as if the user had clicked
// their way to it; answer the dialog with wxID_OK.
void ChooseNativeFile(wxFileDialog& files, const std::string& folder, const std::string& name);

// Ends a modal dialog with the id, as its button would.
DialogAnswers::Action EndWith(int id);

// Clicks the window's centre with the simulated mouse, letting the toolkit
// catch up before and after.
void Click(wxWindow* window);

// Presses a key with the simulated keyboard over the window's centre: under
// Xvfb, with no window manager, keys go to the window under the pointer.
void PressKey(wxWindow* window, int keyCode);
} // namespace TestSupport
