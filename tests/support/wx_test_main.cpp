// GoogleTest entry point with wxWidgets running: a console application, or a
// GUI one when built with PELLOR_TEST_GUI (that needs a display, e.g. Xvfb).
#ifdef PELLOR_TEST_GUI
#include "dialog_guard.h"
#endif

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#ifdef PELLOR_TEST_GUI
using TestAppBase = wxApp;
#else
using TestAppBase = wxAppConsole;
#endif

namespace
{
class TestApp : public TestAppBase
{
public:
    bool OnInit() override { return true; }
};

// Toolkit asserts stay on in Debian's build; a test that trips one fails
// instead of stopping at a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wxWidgets assert in " << func.utf8_str() << ": "
                                          << cond.utf8_str() << " " << msg.utf8_str();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "wxWidgets failed to start\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    wxLog::SetActiveTarget(new wxLogStderr);
    int result = 0;
    {
#ifdef PELLOR_TEST_GUI
        const TestSupport::UnansweredDialogs guard;
#endif
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
