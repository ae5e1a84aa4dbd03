#include "app/CModalDialogs.h"

#include "app/GtkOwnDialogs.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <gtk/gtk.h>

#include <algorithm>

CModalDialogs::CModalDialogs()
{
    Register();
}

CModalDialogs::~CModalDialogs()
{
    Unregister();
}

void CModalDialogs::EndAll(std::function<void()> done)
{
    if (m_ending)
        return;
    m_ending = true;
    m_done = std::move(done);
    if (m_open.empty())
        Done();
    else
        EndInnermost();
}

int CModalDialogs::Enter(wxDialog* dialog)
{
    if (m_ending)
        return wxID_CANCEL;
    m_open.push_back(dialog);
    return wxID_NONE;
}

void CModalDialogs::Exit(wxDialog* dialog)
{
    const auto last = std::find(m_open.rbegin(), m_open.rend(), dialog);
    if (last != m_open.rend())
        m_open.erase(std::next(last).base());
    if (!m_ending)
        return;
    if (m_open.empty())
        Done();
    else // once the code that waited on this dialog has run: it may end the next one itself
        wxTheApp->CallAfter([this] { EndInnermost(); });
}

void CModalDialogs::Done()
{
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
}

void CModalDialogs::EndInnermost()
{
    if (m_open.empty())
        return;
    // GTK's own dialogs run above the listed ones, whose loops cannot end
    // before theirs have; the listed ones are ended below, each once.
    std::vector<WXWidget> listed;
    for (wxDialog* const each : m_open)
        listed.push_back(each->GetHandle());
    CancelGtkOwnDialogs(listed);
    wxDialog* const dialog = m_open.back();
    // Already asked to end, or listed twice because its base class shows it too.
    if (dialog == m_ended)
        return;
    if (dialog->IsModal())
    {
        m_ended = dialog;
        dialog->EndModal(wxID_CANCEL);
    }
    // Asked without wxDynamicCast, which casts to the class before it checks.
    else if (dialog->IsKindOf(wxCLASSINFO(wxMessageDialog)))
    {
        // A native message box runs GTK's own loop, which the toolkit's
        // EndModal cannot end; its close box can.
        m_ended = dialog;
        gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_DELETE_EVENT);
    }
    // Otherwise the dialog has been ended already and is on its way out.
}
