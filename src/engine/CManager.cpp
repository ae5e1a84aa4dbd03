#include "engine/CManager.h"

#include "engine/BankCounts.h"
#include "engine/BankInfo.h"
#include "engine/CTempDir.h"
#include "engine/IProgress.h"
#include "protocol/progdump/CProgDump.h"
#include "queue/BankFileType.h"
#include "queue/CDownloadBase.h"
#include "queue/CFolderUnzip.h"
#include "queue/CFolderZip.h"
#include "queue/CProgramFileReader.h"
#include "queue/CProgramFolderReader.h"
#include "queue/CQueue.h"
#include "tamlo/fs/CHeldFolder.h"

#include <wx/filename.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace
{
const char* Plural(int count)
{
    return count == 1 ? "" : "s";
}

// The completion text of a send of count programs.
wxString SentText(int count, const Queue::BankFileType& type, int bank)
{
    return wxString::Format("%d %s%s sent to Bank %s.", count, type.word, Plural(count),
                            GetBankName(type, bank));
}

wxString TooManyFiles(int count, int limit)
{
    return wxString::Format("Bank archive contains too many files (%d, max is %d)", count, limit);
}

// A transfer's last text, and after it the working folders that stay: on one
// line in the status line, each on a line of its own in a box.
wxString WithNotices(const wxString& text, const std::vector<wxString>& notices,
                     const char* separator)
{
    wxString told = text;
    for (const wxString& notice : notices)
        told += separator + notice;
    return told;
}

// A completion text that goes on in another clause.
wxString WithoutFullStop(const wxString& text)
{
    return text.EndsWith(".") ? text.substr(0, text.length() - 1) : text;
}
} // namespace

CManager::CManager(Kivra::Port::CPortBase* port, IProgress* progress,
                   Protocol::ProgDump::CInstrumentRecord& record, const TransmitTiming& timing)
    : m_progress(progress), m_handler(new Protocol::ProgDump::CProgDump(port, this, record, timing))
{
}

CManager::~CManager()
{
    // The steps go before the folder whose descriptor they borrow.
    m_getting = nullptr;
    m_queue.reset();
    m_tempDir.reset();
    m_handler.reset();
}

bool CManager::CheckBankIndex(const Queue::BankFileType& type, int bank, const wxString& operation)
{
    if (bank >= 0 && bank < BankCounts::Current().Banks(type))
        return true;
    // A request for a bank the instrument does not have would reach a
    // location nobody chose.
    Refuse(operation, operation + " failed: Unknown bank");
    return false;
}

bool CManager::CreateTempDir()
{
    m_tempDir.reset(); // the old folder goes before the new one is made
    m_tempDir.reset(new CTempDir);
    // The left-overs it names stay until the user deletes them: they are
    // told with the transfer's last text, which stays in sight.
    if (m_tempDir->Create())
        return true;
    const std::unique_ptr<CTempDir> failed = std::move(m_tempDir);
    m_progress->SetStatus(WithNotices("Unable to create temp dir: " + failed->GetFailure(),
                                      failed->GetLeftOverNotices(), " "));
    return false;
}

void CManager::StartQueue(const wxString& operation, const wxString& completionText)
{
    m_queue.reset(new Queue::CQueue);
    m_operation = operation;
    m_completionText = completionText;
}

void CManager::GetBank(bool drum, int bank, const wxString& archivePath)
{
    GetBank(Queue::BankFileType::Of(drum), bank, archivePath);
}

void CManager::GetBank(const Queue::BankFileType& type, int bank, const wxString& archivePath)
{
    if (!CheckBankIndex(type, bank, "Get Bank") || !CreateTempDir())
        return;
    const Tamlo::FS::CHeldFolder folder = m_tempDir->GetFolder();
    // Found before the first request, not after the whole bank has come:
    // an archive that cannot be written where it will really land.
    m_storedFiles = std::make_shared<wxArrayString>();
    auto pack = std::make_unique<Queue::CFolderZip>(folder, archivePath, m_storedFiles);
    if (!pack->CanCreateArchive())
    {
        Refuse("Get Bank", "Get Bank failed: " + pack->GetError());
        return;
    }
    const wxString typeWord = type.word;
    const int programs = BankCounts::Current().ProgramsPerBank(type);
    m_progress->SetStatus("Getting " + typeWord + " Bank...");
    StartQueue("Get Bank",
               wxString::Format("%s Bank %s saved to file %s.", typeWord, GetBankName(type, bank),
                                wxFileName(archivePath).GetName()));
    for (int slot = 0; slot < programs; ++slot)
    {
        const wxString target =
            wxString::Format("%s%c%s %03d.%s", folder.GetPath(), wxFileName::GetPathSeparator(),
                             typeWord, slot, type.programExtension);
        m_queue->Add(type.makeGetStep(m_handler.get(), this, bank, slot, folder, target));
    }
    m_queue->Add(std::move(pack));
    m_storedCount = 0;
    m_getting = &type;
    m_progress->BeginTransfer();
    RunQueue();
}

void CManager::SendBank(bool drum, const wxString& archivePath, int bank)
{
    SendBank(Queue::BankFileType::Of(drum), archivePath, bank);
}

void CManager::SendBank(const Queue::BankFileType& type, const wxString& archivePath, int bank)
{
    if (!CheckBankIndex(type, bank, "Send Bank") || !CreateTempDir())
        return;
    const wxString typeWord = type.word;
    const int limit = BankCounts::Current().ProgramsPerBank(type);
    m_progress->SetStatus("Sending " + typeWord + " Bank...");

    // The archive's own directory says how many files it holds and how
    // large they are: nothing is written for an archive refused on either.
    Queue::CFolderUnzip unzip(archivePath, m_tempDir->GetFolder(), limit,
                              Queue::CProgramFileReader::kMaxFileSize);
    if (unzip.Run() != Queue::CQueueEntryBase::OK)
    {
        RefuseArchive(unzip, limit);
        return;
    }
    if (!QueueUnpackedPrograms(type, unzip, limit, bank))
        return;
    m_getting = nullptr;
    m_sending = &type;
    m_sendingBank = bank;
    m_progress->BeginTransfer();
    RunQueue();
}

bool CManager::QueueUnpackedPrograms(const Queue::BankFileType& type,
                                     const Queue::CFolderUnzip& unzip, int limit, int bank)
{
    // Read once, through the folder held since it was made: what is checked
    // is what is sent.
    Queue::CProgramFolderReader unpacked(m_tempDir->GetFolder(), std::size_t(limit));
    const int listing = unpacked.Read();
    if (listing != 0)
    {
        // The archive is sound then: the folder it went into is not.
        Refuse("Send Bank", "Send Bank failed: " + unpacked.GetFailure());
        return false;
    }
    // Another process may have put files into the folder, or taken some
    // away: a send of some other programs, or of a part of the bank, would
    // say it sent the archive.
    if (!unpacked.HoldsExactly(unzip.GetWrittenFiles()))
    {
        Refuse("Send Bank", "Send Bank failed: The bank's files changed while being read");
        return false;
    }
    const int count = int(unpacked.GetCount());
    if (count == 0)
    {
        Refuse("Send Bank", "Bank archive seems corrupt");
        return false;
    }
    StartQueue("Send Bank", SentText(count, type, bank));
    // Every file is checked before anything is sent.
    Queue::CProgramFileReader checker(type, limit);
    for (Queue::CProgramFolderReader::File& file : unpacked.GetFiles())
    {
        const wxString refusal =
            file.error.empty() ? checker.Check(file.path, file.program) : file.error;
        if (!refusal.empty())
        {
            // Dropped before the box opens: a late answer to an earlier
            // request may arrive while it is open, and must not start the
            // programs queued so far.
            m_queue.reset();
            Refuse("Send Bank", refusal);
            return false;
        }
        const int program = file.program.meta.GetProgram();
        m_queue->Add(type.makeSendStep(m_handler.get(), std::move(file.program), bank, program));
    }
    return true;
}

void CManager::Refuse(const wxString& operation, const wxString& text)
{
    // Nothing of a refused transfer stays behind, not even while the box is open.
    std::vector<wxString> notices;
    if (const std::unique_ptr<CTempDir> folder = std::move(m_tempDir))
    {
        folder->Remove();
        notices = folder->GetLeftOverNotices();
    }
    m_progress->SetStatus(WithNotices(text, notices, " "));
    m_progress->ShowMessage(operation, WithNotices(text, notices, "\n"), false);
}

void CManager::RefuseArchive(const Queue::CFolderUnzip& unzip, int limit)
{
    using Problem = Tamlo::Zip::CZip::Problem;
    switch (unzip.GetProblem())
    {
    case Problem::TooManyFiles:
        Refuse("Send Bank", TooManyFiles(unzip.GetFileCount(), limit));
        break;
    case Problem::CannotRead:
        Refuse("Send Bank", "Bank archive cannot be read: " + unzip.GetReason());
        break;
    case Problem::CannotWrite:
        Refuse("Send Bank", "Bank archive cannot be unpacked: " + unzip.GetReason());
        break;
    default:
        Refuse("Send Bank", "Bank archive seems corrupt");
        break;
    }
}

wxString CManager::GetCancelText() const
{
    if (!m_queue)
        return wxString();
    const wxString cancelled = m_operation + " cancelled";
    if (!m_sending)
        return cancelled;
    // The running step's program is out, but not yet acknowledged: it may
    // have arrived, so the text must not say less than the bank may hold.
    const auto* running = dynamic_cast<const Queue::CDownloadBase*>(m_queue->GetRunning());
    if (!running)
        return cancelled + ": " + SentText(m_queue->GetNext(), *m_sending, m_sendingBank);
    const int acknowledged = m_queue->GetNext() - 1;
    return wxString::Format("%s: %s; %s %03d was on its way and may have arrived.", cancelled,
                            WithoutFullStop(SentText(acknowledged, *m_sending, m_sendingBank)),
                            m_sending->word, running->GetProgram());
}

bool CManager::ProgressCancelled()
{
    // The quotient in single precision is part of what the gauge shows:
    // 1 of 50 gives 1, 29 of 50 gives 57.
    const float done = float(m_queue->GetNext()) / float(m_queue->GetCount());
    const unsigned percent = unsigned(double(done) * 100.0);
    if (!m_progress->Progress(float(percent)))
        return false;
    Finish(m_operation + " cancelled", false);
    return true;
}

void CManager::RunQueue()
{
    if (ProgressCancelled())
        return;
    for (;;)
    {
        m_queue->DropRunning();
        if (m_queue->AtEnd())
        {
            Finish(m_completionText, false);
            return;
        }
        Queue::CQueueEntryBase* step = m_queue->StartNext();
        const auto result = Queue::CQueueEntryBase::Result(step->Run());
        if (result == Queue::CQueueEntryBase::OK && step->IsSynchronous())
        {
            if (ProgressCancelled())
                return;
            continue;
        }
        if (result == Queue::CQueueEntryBase::OK)
            return; // waits for the instrument
        if (result == Queue::CQueueEntryBase::COMPLETE)
            Finish(m_completionText, false);
        else if (step->IsDoneInDoubt())
            Finish(WithoutFullStop(m_completionText) + ", but " + step->GetError(), true);
        else
            Finish(m_operation + " failed: " + step->GetError(), true);
        return;
    }
}

void CManager::OnData(TransferStatus status, const Protocol::ProgDump::ProgramData* data)
{
    if (!m_queue)
        return;
    Queue::CQueueEntryBase* step = m_queue->GetRunning();
    if (status == TransferSuccess)
    {
        if (step && step->OnData(data) != Queue::CQueueEntryBase::OK)
            Finish(m_operation + " failed: " + step->GetError(), true);
        else
            RunQueue();
    }
    else if (status == TransferNoReply)
        Finish(m_operation + " failed: No reply from drum", true);
    else
        Finish(m_operation + " failed: " + (step ? step->GetError() : wxString("Unknown error")),
               true);
}

void CManager::OnAck(TransferStatus status)
{
    if (!m_queue)
        return;
    if (status == TransferSuccess)
        RunQueue();
    else
        Finish(m_operation + " failed: " + m_handler->GetLastError(), true);
}

void CManager::OnProgramStored(int status, const wxString& file)
{
    if (status != 0)
        return;
    if (m_storedFiles)
        m_storedFiles->Add(file);
    ++m_storedCount;
    if (m_getting)
        m_completionText = wxString::Format("%d %s%s stored in bank archive.", m_storedCount,
                                            m_getting->word, Plural(m_storedCount));
}

void CManager::Finish(const wxString& text, bool box)
{
    // The transfer is taken out of reach before anything is shown: the error
    // box runs an event loop of its own, and a late reply arriving there must
    // neither write a file nor send the next program. A transfer runs only
    // in a folder it holds.
    std::unique_ptr<CTempDir> folder = std::move(m_tempDir);
    std::unique_ptr<Queue::CQueue> queue = std::move(m_queue);
    const wxString operation = m_operation;
    if (box)
    {
        m_progress->SetStatus(WithNotices(text, folder->GetLeftOverNotices(), " "));
        // Closing the main window while the box is open deletes the engine
        // and this manager with it; the folder still goes, nothing else runs.
        const std::weak_ptr<char> alive = m_lifetime;
        m_progress->ShowMessage(operation, WithNotices(text, folder->GetLeftOverNotices(), "\n"),
                                false);
        if (alive.expired())
            return;
    }
    // The steps go before the folder whose descriptor they borrow.
    queue.reset();
    const std::size_t told = folder->GetLeftOverNotices().size();
    folder->Remove();
    // A folder that stays is told after the text, which the status line
    // shows again for it once a box has closed.
    const std::vector<wxString>& notices = folder->GetLeftOverNotices();
    if (!box || notices.size() != told)
        m_progress->SetStatus(WithNotices(text, notices, " "));
    folder.reset();
    m_getting = nullptr;
    m_sending = nullptr;
    m_progress->EndTransfer();
}
