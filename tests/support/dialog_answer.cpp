/*
 * Plays the user at modal dialogs through the toolkit's modal hook. Answer and Then queue steps,
 * and Enter takes the next one as each dialog opens: it either ends the dialog at once with the
 * step's id, or records it as open and starts a 50 ms timer. On each tick Act gives the innermost
 * open dialog to its action once it is on screen, and Exit drops closed dialogs. The free
 * functions build checks and actions, choose files and simulate clicks and keys.
 */
#include "dialog_answer.h"

#include "dialog_guard.h"
#include "event_loop.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace TestSupport
{
DialogAnswers::DialogAnswers()
{
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Act(); });
    Register();
}

DialogAnswers::~DialogAnswers()
{
    Unregister();
}

// A step with an id is taken by Enter, whose non-none return ends the dialog unshown.
DialogAnswers& DialogAnswers::Answer(int id, Check check)
{
    m_actions.push_back({id, std::move(check), {}});
    return *this;
}

DialogAnswers& DialogAnswers::Then(Action action)
{
    m_actions.push_back({wxID_NONE, {}, std::move(action)});
    return *this;
}

int DialogAnswers::Enter(wxDialog* dialog)
{
    ++m_shown;
    // A dialog beyond the queued steps is still counted in m_shown, then aborted.
    if (m_next == m_actions.size())
    {
        ADD_FAILURE() << "an unexpected dialog titled \"" << dialog->GetTitle().utf8_str() << "\"";
        return wxID_ABORT;
    }
    Step& step = m_actions[m_next++];
    if (step.id != wxID_NONE)
    {
        if (step.check)
            step.check(*dialog);
        return step.id;
    }
    // Must come before returning, since the guard's hook is asked after this one and takes the
    // mark at once.
    UnansweredDialogs::AnsweredByTheTest(dialog);
    m_open.push_back({dialog, step.action});
    m_started = wxGetLocalTimeMillis();
    m_timer.Start(50);
    return wxID_NONE;
}

void DialogAnswers::Exit(wxDialog* dialog)
{
    const auto at = std::find_if(m_open.begin(), m_open.end(),
                                 [dialog](const Open& open) { return open.dialog == dialog; });
    if (at == m_open.end())
        return;
    m_open.erase(at);
    if (m_open.empty())
        m_timer.Stop();
    else
        m_started = wxGetLocalTimeMillis();
}

void DialogAnswers::Act()
{
    if (m_open.empty())
        return;
    Open& top = m_open.back();
    // Checked on every 50 ms tick, so the limit is about 200 ticks.
    if (wxGetLocalTimeMillis() - m_started > 10000)
    {
        ADD_FAILURE() << "a dialog titled \"" << top.dialog->GetTitle().utf8_str()
                      << "\" did not close";
        top.dialog->EndModal(wxID_ABORT);
        return;
    }
    if (!top.action || !top.dialog->IsShownOnScreen())
        return;
    // Moved out and cleared before the call: the action may open a nested dialog whose push_back
    // moves m_open, and ticks during its loop must not run it twice.
    const Action action = std::move(top.action);
    top.action = nullptr;
    action(*top.dialog);
}

DialogAnswers::Check OnFiles(std::function<void(wxFileDialog&)> check)
{
    return [check](wxDialog& dialog)
    {
        wxFileDialog* const files = dynamic_cast<wxFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr) << dialog.GetClassInfo()->GetClassName();
        check(*files);
    };
}

void ChooseFile(wxFileDialog& files, const wxString& path)
{
    files.SetPath(path);
    // GTK's chooser takes the path once it has read the folder.
    EXPECT_TRUE(RunEventLoopUntil([&] { return files.GetPath() == path; }, 5000))
        << files.GetPath();
}

void ChooseNativeFile(wxFileDialog& files, const std::string& folder, const std::string& name)
{
    GtkFileChooser* const chooser = GTK_FILE_CHOOSER(files.GetHandle());
    const std::string path = folder + "/" + name;
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // A save chooser takes the name in its entry; an open chooser selects the file.
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    else
        gtk_file_chooser_select_filename(chooser, path.c_str());
    // GTK returns a newly allocated filename, freed after the comparison.
    const auto holdsPath = [&]
    {
        gchar* const chosen = gtk_file_chooser_get_filename(chooser);
        const bool same = chosen != nullptr && path == chosen;
        g_free(chosen);
        return same;
    };
    EXPECT_TRUE(RunEventLoopUntil(holdsPath, 5000)) << path;
}

DialogAnswers::Action EndWith(int id)
{
    return [id](wxDialog& dialog) { dialog.EndModal(id); };
}

namespace
{
// Moves the simulated mouse to the window's centre, so that keys go to it too.
void PointAt(wxUIActionSimulator& user, wxWindow* window)
{
    // Yielding first lets the window reach its final place before its rectangle is read.
    wxYield();
    const wxRect rect = window->GetScreenRect();
    user.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    wxYield();
}
} // namespace

void Click(wxWindow* window)
{
    wxUIActionSimulator user;
    PointAt(user, window);
    user.MouseClick();
    wxYield();
}

void PressKey(wxWindow* window, int keyCode)
{
    wxUIActionSimulator user;
    PointAt(user, window);
    user.Char(keyCode);
    wxYield();
}
} // namespace TestSupport
