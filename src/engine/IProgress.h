#pragma once

#include <wx/string.h>

// How the connection engine and the bank transfer manager report to the main
// window. Declared here so that the engine builds and runs without any window.
class IProgress
{
public:
    virtual ~IProgress() = default;

    virtual void SetStatus(const wxString& text) = 0;
    // A modal message box; information false shows the error icon.
    virtual void ShowMessage(const wxString& caption, const wxString& text, bool information) = 0;
    // Percent done; true once after the user asked to cancel the running transfer.
    virtual bool Progress(float percent) = 0;
    virtual void SetConnected(bool connected) = 0;
    // Also forgets a cancel request still pending, so each transfer starts without one.
    virtual void BeginTransfer() = 0;
    virtual void EndTransfer() = 0;
};
