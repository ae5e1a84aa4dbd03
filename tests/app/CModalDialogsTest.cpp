// Ending the open dialogs for a signal: dialogs that open once ending has
// begun, an outer dialog that ends itself, and GTK's own questions.
#include "app/CModalDialogs.h"

#include "dialog_answer.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The hook is made after the test's own, so that it is asked first: a dialog
// it lets through reaches DialogAnswers, which fails an unexpected one.
TEST(CModalDialogsTest, OnceEndingHasBegunANewDialogIsCancelledAtOnce)
{
    TestSupport::DialogAnswers answers;
    CModalDialogs dialogs;
    int done = 0;
    dialogs.EndAll([&] { ++done; });
    EXPECT_EQ(1, done);

    wxDialog late(nullptr, wxID_ANY, "Late");
    EXPECT_EQ(wxID_CANCEL, late.ShowModal());
    EXPECT_EQ(0, answers.Shown());
    EXPECT_EQ(1, done);
}

// As a bank dialog does with its file dialog: the code that waited on the
// inner dialog ends the outer one itself. Ending it again would trip the
// toolkit's assertion, which fails the test.
TEST(CModalDialogsTest, AnOuterDialogThatEndsItselfAfterTheInnerOneIsEndedOnce)
{
    TestSupport::DialogAnswers answers;
    CModalDialogs dialogs;
    int done = 0;
    int inner = wxID_NONE;
    answers
        .Then(
            [&](wxDialog& outer)
            {
                wxDialog files(&outer, wxID_ANY, "Inner");
                inner = files.ShowModal();
                outer.EndModal(wxID_OK);
                // The chain's next step, queued as the inner dialog returned,
                // may run before the outer one's loop has.
                wxTheApp->ProcessPendingEvents();
            })
        .Then([&](wxDialog&) { dialogs.EndAll([&] { ++done; }); });
    wxDialog outer(nullptr, wxID_ANY, "Outer");
    EXPECT_EQ(wxID_OK, outer.ShowModal());
    EXPECT_EQ(wxID_CANCEL, inner);
    EXPECT_EQ(1, done);
    EXPECT_TRUE(answers.AllUsed());
}

// As GTK's file chooser asks whether to replace a file: a dialog of GTK's own
// over a listed one, in a loop of its own, whose default is to replace.
TEST(CModalDialogsTest, GtksOwnQuestionIsAnsweredCancelBeforeTheDialogUnderIt)
{
    TestSupport::DialogAnswers answers;
    CModalDialogs dialogs;
    int done = 0;
    int question = GTK_RESPONSE_NONE;
    answers.Then(
        [&](wxDialog& files)
        {
            GtkWidget* const box =
                gtk_message_dialog_new(GTK_WINDOW(files.GetHandle()), GTK_DIALOG_MODAL,
                                       GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Replace?");
            gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                                   GTK_RESPONSE_ACCEPT, nullptr);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
            // A question left open fails the test instead of hanging it.
            wxTimer guard;
            guard.Bind(wxEVT_TIMER, [box](wxTimerEvent&)
                       { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT); });
            guard.StartOnce(10000);
            wxTheApp->CallAfter([&] { dialogs.EndAll([&] { ++done; }); });
            question = gtk_dialog_run(GTK_DIALOG(box));
            gtk_widget_destroy(box);
        });
    wxDialog files(nullptr, wxID_ANY, "Files");
    EXPECT_EQ(wxID_CANCEL, files.ShowModal());
    EXPECT_EQ(GTK_RESPONSE_CANCEL, question);
    EXPECT_EQ(1, done);
}
// Questions of GTK's own, one over the other over a listed dialog: each is
// answered Cancel, the inner one first, as the user would have to.
TEST(CModalDialogsTest, GtksOwnQuestionsAreAnsweredInnermostFirst)
{
    struct Question
    {
        const char* name;
        std::vector<std::pair<std::string, int>>* answered;
    };
    std::vector<std::pair<std::string, int>> answered;
    Question outer{"outer", &answered};
    Question inner{"inner", &answered};
    const auto ask = [](GtkWindow* parent, Question& question, std::function<void(GtkWindow*)> open)
    {
        GtkWidget* const box = gtk_message_dialog_new(
            parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.name);
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                               GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
        g_signal_connect(box, "response",
                         G_CALLBACK(+[](GtkDialog*, gint response, gpointer data)
                                    {
                                        auto* const q = static_cast<Question*>(data);
                                        q->answered->emplace_back(q->name, response);
                                    }),
                         &question);
        wxTimer guard; // a question left open fails the test instead of hanging it
        guard.Bind(wxEVT_TIMER, [box](wxTimerEvent&)
                   { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT); });
        guard.StartOnce(10000);
        wxTheApp->CallAfter([open, box] { open(GTK_WINDOW(box)); });
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    };

    TestSupport::DialogAnswers answers;
    CModalDialogs dialogs;
    int done = 0;
    answers.Then(
        [&](wxDialog& files)
        {
            ask(GTK_WINDOW(files.GetHandle()), outer,
                [&](GtkWindow* over)
                { ask(over, inner, [&](GtkWindow*) { dialogs.EndAll([&] { ++done; }); }); });
        });
    wxDialog files(nullptr, wxID_ANY, "Files");
    EXPECT_EQ(wxID_CANCEL, files.ShowModal());
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"inner", GTK_RESPONSE_CANCEL},
                                                        {"outer", GTK_RESPONSE_CANCEL}}),
              answered);
    EXPECT_EQ(1, done);
}
} // namespace
