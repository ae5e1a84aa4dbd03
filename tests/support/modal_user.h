#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <functional>
#include <memory>
#include <vector>

namespace TestSupport
{
// Plays the user's part at modal dialogs, one step per dialog in the order
// they open. A step either answers a dialog without showing it (its result is
// what ShowModal returns; the way to get through file dialogs and message
// boxes) or lets the dialog come up and acts on it once it is on screen.
// A dialog with no step left fails the test and gets wxID_CANCEL; a shown
// dialog still open ten seconds after it came up is ended with wxID_ABORT,
// so a broken test fails instead of hanging. A step left unused fails too.
class ModalUser : public wxModalDialogHook
{
public:
    using Answer = std::function<int(wxDialog&)>;
    using Action = std::function<void(wxDialog&)>;

    ModalUser();
    ~ModalUser() override;
    ModalUser(const ModalUser&) = delete;
    ModalUser& operator=(const ModalUser&) = delete;

    ModalUser& Answers(Answer answer);
    ModalUser& ActsOn(Action action);

    // The same, for a dialog that must be a T; another one fails the test
    // and is ended.
    template <class T> ModalUser& AnswersAs(std::function<int(T&)> answer)
    {
        return Answers(
            [answer](wxDialog& dialog)
            {
                T* const typed = As<T>(dialog);
                return typed ? answer(*typed) : int(wxID_ABORT);
            });
    }
    template <class T> ModalUser& ActsOnAs(std::function<void(T&)> action)
    {
        return ActsOn(
            [action](wxDialog& dialog)
            {
                if (T* const typed = As<T>(dialog))
                    action(*typed);
                else
                    dialog.EndModal(wxID_ABORT);
            });
    }

    // Dialogs that have opened so far.
    int Opened() const { return m_opened; }

private:
    template <class T> static T* As(wxDialog& dialog)
    {
        T* const typed = dynamic_cast<T*>(&dialog);
        if (!typed)
            ADD_FAILURE() << "unexpected dialog " << dialog.GetClassInfo()->GetClassName();
        return typed;
    }

    struct Step
    {
        Answer answer;
        Action action;
    };
    struct Shown;

    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_opened = 0;
    std::vector<std::unique_ptr<Shown>> m_shown;
};
} // namespace TestSupport
