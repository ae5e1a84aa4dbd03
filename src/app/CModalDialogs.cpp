#include "app/CModalDialogs.h"

#include <wx/dialog.h>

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
    else
        EndInnermost();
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
    wxDialog* const dialog = m_open.back();
    // A dialog whose base class shows it too is listed twice; it is ending.
    if (dialog == m_ended)
        return;
    m_ended = dialog;
    if (dialog->IsModal())
    {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    // A native message box runs GTK's own loop, which the toolkit's EndModal
    // cannot end; its close box can.
    GtkWidget* const native = dialog->GetHandle();
    if (native && GTK_IS_DIALOG(native))
        gtk_dialog_response(GTK_DIALOG(native), GTK_RESPONSE_DELETE_EVENT);
}
