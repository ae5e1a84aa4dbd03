#pragma once

#include <wx/longlong.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <vector>

class wxDialog;

namespace TestSupport
{
// Installed once by the entry point of every test program with the toolkit:
// a modal dialog or message box that the test's own expectations did not
// answer is ended after a few seconds and fails the running test, naming its
// caption and text, so that a test fails instead of waiting on it for good.
// GTK's own dialogs (the file chooser's questions) never pass the toolkit's
// hook: tests that open them end them themselves.
class UnansweredDialogs : public wxModalDialogHook
{
public:
    static constexpr int kSeconds = 5;

    UnansweredDialogs();
    ~UnansweredDialogs() override;
    UnansweredDialogs(const UnansweredDialogs&) = delete;
    UnansweredDialogs& operator=(const UnansweredDialogs&) = delete;

    // Called by a hook of the test as the dialog opens (hooks made later are
    // asked first): the test answers it, and so ends it in its own time.
    static void AnsweredByTheTest(const wxDialog* dialog);

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void EndOverdue();

    struct Open
    {
        wxDialog* dialog;
        bool answered;
        wxLongLong opened;
    };
    std::vector<Open> m_open; // the innermost last
    wxTimer m_timer;
};
} // namespace TestSupport
