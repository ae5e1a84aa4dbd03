#pragma once

#include <wx/string.h>

namespace Protocol::ProgDump
{
struct ProgramData;
}

namespace Queue
{
// One step of a bank transfer. The manager runs the steps one after another;
// a step knows nothing of the queue around it.
class CQueueEntryBase
{
public:
    // Results of Run and OnData: 0 goes on, 1 ends the transfer as complete,
    // anything else fails it with GetError. The steps fail with FAILED. Run
    // and OnData give them as int; the manager reads them back as Result.
    enum Result : int
    {
        OK = 0,
        COMPLETE = 1,
        FAILED = 3
    };

    CQueueEntryBase() = default;
    virtual ~CQueueEntryBase() = default;
    CQueueEntryBase(const CQueueEntryBase&) = delete;
    CQueueEntryBase& operator=(const CQueueEntryBase&) = delete;

    [[nodiscard]] virtual int Run() = 0;
    // Program data the instrument sent in answer to this step's request.
    [[nodiscard]] virtual int OnData(const Protocol::ProgDump::ProgramData* data);
    // True when Run finishes the work; false when it only sends a request and
    // the step ends with the instrument's answer.
    virtual bool IsSynchronous() const = 0;

    const wxString& GetError() const { return m_error; }
    // A step that failed only after its work was done: the error is a doubt
    // about the result (an archive in place that may not survive a crash),
    // not its loss.
    bool IsDoneInDoubt() const { return m_inDoubt; }

protected:
    void SetError(const wxString& error) { m_error = error; }
    void SetDoubt(const wxString& doubt)
    {
        m_error = doubt;
        m_inDoubt = true;
    }

private:
    wxString m_error = "Unknown error";
    bool m_inDoubt = false;
};
} // namespace Queue
