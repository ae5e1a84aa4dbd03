#pragma once

#include "engine/IProgress.h"

#include <functional>
#include <vector>

// Stands in for the main window: records every report in order, as text, and
// plays the user's part (Cancel, closing an error box).
class CRecordingProgress : public IProgress
{
public:
    void SetStatus(const wxString& text) override
    {
        status = text;
        Record("status: " + text);
    }

    void ShowMessage(const wxString& caption, const wxString& text, bool information) override
    {
        Record(wxString(information ? "info: " : "error: ") + caption + " | " + text);
        // The box is modal: whatever happens while it is open happens here.
        if (whileMessageOpen)
            whileMessageOpen();
    }

    bool Progress(float percent) override
    {
        percents.push_back(percent);
        Record(wxString::Format("progress: %g", percent));
        if (cancelAtProgressCall == int(percents.size()))
            cancelPending = true;
        const bool cancel = cancelPending;
        cancelPending = false;
        return cancel;
    }

    void SetConnected(bool on) override
    {
        connected = on;
        Record(on ? "connected: yes" : "connected: no");
    }

    void BeginTransfer() override
    {
        cancelPending = false;
        ++begins;
        Record("begin");
    }

    void EndTransfer() override
    {
        ++ends;
        Record("end");
    }

    // The user presses Cancel now; the next Progress call reports it.
    void PressCancel() { cancelPending = true; }

    bool Transferring() const { return begins > ends; }

    // Calls whose text starts with the prefix, in order.
    std::vector<wxString> Calls(const wxString& prefix) const
    {
        std::vector<wxString> found;
        for (const wxString& call : calls)
            if (call.StartsWith(prefix))
                found.push_back(call);
        return found;
    }

    void Clear()
    {
        calls.clear();
        percents.clear();
    }

    std::vector<wxString> calls;
    std::vector<float> percents;
    wxString status;
    bool connected = false;
    int begins = 0;
    int ends = 0;
    // 1-based number of the Progress call at which the user has pressed Cancel.
    int cancelAtProgressCall = 0;
    std::function<void()> whileMessageOpen;
    // Called with each call as it is recorded: a case acts at that moment.
    std::function<void(const wxString& call)> onCall;

private:
    void Record(const wxString& call)
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }

    bool cancelPending = false;
};
