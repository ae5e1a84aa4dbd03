#include "dialog_guard.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace TestSupport
{
namespace
{
// The opening dialog that a hook of the test said it answers. The guard,
// asked after every such hook, takes it and clears it at once.
const wxDialog* s_answered = nullptr;

void CollectTexts(const wxWindow& window, wxString& texts)
{
    for (const wxWindow* child : window.GetChildren())
    {
        if (child->IsTopLevel())
            continue; // a dialog over this one
        if (const auto* text = dynamic_cast<const wxStaticText*>(child))
            texts += (texts.empty() ? "" : " ") + text->GetLabelText();
        CollectTexts(*child, texts);
    }
}

// What the dialog says: a message box's message, else its static texts.
wxString TextOf(const wxDialog& dialog)
{
    if (const auto* box = dynamic_cast<const wxMessageDialogBase*>(&dialog))
    {
        const wxString more = box->GetExtendedMessage();
        return box->GetMessage() + (more.empty() ? "" : "\n" + more);
    }
    wxString texts;
    CollectTexts(dialog, texts);
    return texts;
}

// A native dialog (a message box, a file dialog) runs a loop of GTK's and
// ends on a response; the toolkit's own ends with EndModal.
void End(wxDialog& dialog)
{
    GtkWidget* const widget = dialog.GetHandle();
    if (widget != nullptr && GTK_IS_DIALOG(widget))
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    else
        dialog.EndModal(wxID_ABORT);
}
} // namespace

UnansweredDialogs::UnansweredDialogs()
{
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndOverdue(); });
    Register();
}

UnansweredDialogs::~UnansweredDialogs()
{
    Unregister();
}

void UnansweredDialogs::AnsweredByTheTest(const wxDialog* dialog)
{
    s_answered = dialog;
}

int UnansweredDialogs::Enter(wxDialog* dialog)
{
    m_open.push_back({dialog, s_answered == dialog, wxGetLocalTimeMillis()});
    s_answered = nullptr;
    m_timer.Start(100);
    return wxID_NONE;
}

void UnansweredDialogs::Exit(wxDialog* dialog)
{
    const auto at = std::find_if(m_open.rbegin(), m_open.rend(),
                                 [dialog](const Open& open) { return open.dialog == dialog; });
    if (at != m_open.rend())
        m_open.erase(std::next(at).base());
    if (m_open.empty())
        m_timer.Stop();
}

// Only the innermost dialog can end: the loops of those under it wait on
// its loop. One the test answers is left to the test.
void UnansweredDialogs::EndOverdue()
{
    if (m_open.empty())
        return;
    Open& top = m_open.back();
    if (top.answered || wxGetLocalTimeMillis() - top.opened < kSeconds * 1000)
        return;
    top.answered = true; // ended once; its loop may take a moment to return
    ADD_FAILURE() << "a dialog the test did not answer was ended after " << kSeconds
                  << " seconds: \"" << top.dialog->GetTitle().utf8_string()
                  << "\": " << TextOf(*top.dialog).utf8_string();
    End(*top.dialog);
}
} // namespace TestSupport
