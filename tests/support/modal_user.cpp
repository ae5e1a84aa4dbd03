/*
 * Implements ModalUser as a modal dialog hook. For each dialog about to open, Enter takes the next
 * step. An Answer's result is returned at once, so the dialog is never shown. For an Action, Enter
 * returns wxID_NONE after starting a 50 ms timer in a Shown record, and the Action runs once the
 * dialog is on screen. Exit drops that record when the dialog closes.
 */
#include "modal_user.h"

#include <wx/timer.h>

namespace TestSupport
{
namespace
{
constexpr long kPatienceMilliseconds = 10000;
} // namespace

struct ModalUser::Shown
{
    wxDialog* dialog;
    Action action;
    wxTimer timer;
    wxLongLong started = wxGetLocalTimeMillis();
    bool acted = false;

    void Step()
    {
        // Patience counts from the moment Enter made this record, and this check comes before
        // acting, so a dialog that the action left open is still ended.
        if (wxGetLocalTimeMillis() - started > kPatienceMilliseconds)
        {
            ADD_FAILURE() << "the dialog did not close";
            timer.Stop();
            dialog->EndModal(wxID_ABORT);
            return;
        }
        if (acted || !dialog->IsShownOnScreen())
            return;
        acted = true;
        action(*dialog);
    }
};

ModalUser::ModalUser()
{
    Register();
}

ModalUser::~ModalUser()
{
    Unregister();
    if (m_next < m_steps.size())
        ADD_FAILURE() << m_steps.size() - m_next << " dialog(s) expected but never opened";
}

ModalUser& ModalUser::Answers(Answer answer)
{
    m_steps.push_back({std::move(answer), Action()});
    return *this;
}

ModalUser& ModalUser::ActsOn(Action action)
{
    m_steps.push_back({Answer(), std::move(action)});
    return *this;
}

int ModalUser::Enter(wxDialog* dialog)
{
    ++m_opened;
    if (m_next == m_steps.size())
    {
        ADD_FAILURE() << "unexpected dialog " << dialog->GetClassInfo()->GetClassName() << " \""
                      << dialog->GetTitle().utf8_str() << "\"";
        return wxID_CANCEL;
    }
    const Step& step = m_steps[m_next++];
    if (step.answer)
        return step.answer(*dialog);
    auto shown = std::make_unique<Shown>();
    shown->dialog = dialog;
    shown->action = step.action;
    Shown* const raw = shown.get();
    // The timer is a member of the Shown that raw points to, so erasing the Shown in Exit destroys
    // the timer, and its ticks, with it.
    shown->timer.Bind(wxEVT_TIMER, [raw](wxTimerEvent&) { raw->Step(); });
    shown->timer.Start(50);
    m_shown.push_back(std::move(shown));
    return wxID_NONE;
}

void ModalUser::Exit(wxDialog* dialog)
{
    // Answered dialogs never got a Shown, so for them the loop finds nothing.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if ((*it)->dialog == dialog)
        {
            m_shown.erase(it);
            return;
        }
}
} // namespace TestSupport
