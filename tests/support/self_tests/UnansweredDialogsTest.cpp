// A dialog that the test's own expectations do not answer is ended within
// seconds and fails the test, naming what it said; one the test answers is
// left to the test, however long it stays.
#include "dialog_guard.h"
#include "event_loop.h"
#include "own_case.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <string>

namespace
{
// Answers the one dialog it is given, as a test's hook that looks for one
// kind of dialog does; the others pass.
class AnswersOne : public wxModalDialogHook
{
public:
    explicit AnswersOne(const wxDialog& dialog) : m_dialog(&dialog) { Register(); }
    ~AnswersOne() override { Unregister(); }

private:
    int Enter(wxDialog* dialog) override
    {
        if (dialog == m_dialog)
            TestSupport::UnansweredDialogs::AnsweredByTheTest(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

    const wxDialog* m_dialog;
};

// Fails on purpose; only the check below runs it.
TEST(Deliberately, DISABLED_LeavesDialogsUnanswered)
{
    wxMessageBox("Nobody answers this box.", "Unexpected box");

    // One over a dialog that the test answers once the guard's time is up.
    wxDialog answered(nullptr, wxID_ANY, "Answered dialog");
    const AnswersOne user(answered);
    wxTheApp->CallAfter(
        [&answered]
        {
            wxDialog inner(&answered, wxID_ANY, "Unexpected dialog");
            new wxStaticText(&inner, wxID_ANY, "Nobody answers this dialog.");
            inner.ShowModal();
            TestSupport::RunEventLoopFor(300);
            answered.EndModal(wxID_OK);
        });
    EXPECT_EQ(wxID_OK, answered.ShowModal()) << "the guard ended the dialog that the test answers";
}

TEST(UnansweredDialogs, AreEndedAndFailTheTestNamingCaptionAndText)
{
    const TestSupport::OwnCaseRun run =
        TestSupport::RunOwnCase("Deliberately.DISABLED_LeavesDialogsUnanswered");
    ASSERT_TRUE(run.ended) << "a dialog stayed open: " << run.output;
    EXPECT_EQ(1, run.status) << run.output;
    for (const char* told : {"\"Unexpected box\": Nobody answers this box.",
                             "\"Unexpected dialog\": Nobody answers this dialog."})
        EXPECT_NE(std::string::npos, run.output.find(told)) << told << "\n" << run.output;
    for (const char* untold : {"Answered dialog", "the guard ended"})
        EXPECT_EQ(std::string::npos, run.output.find(untold)) << untold << "\n" << run.output;
}
} // namespace
