#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include <wx/string.h>

// A test hook: when PELLOR_PROGRESS_LOG names a file, every report to the
// main window is appended to it as one tab-separated line, so a test driving
// the program from outside can read what the window shows. Without the
// variable it does nothing.
class CProgressLog
{
public:
    CProgressLog();

    // Puts a path in the place of PELLOR_PROGRESS_LOG for the logs made
    // next, or, given nothing, the variable again; returns the path that
    // stood there. A seam for tests; the README says why they do not set the
    // environment.
    static std::optional<wxString> OverridePath(std::optional<wxString> path);

    void Write(const char* call, const wxString& arguments = {});

private:
    struct Closer
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
};
