#pragma once

#include "protocol/TransmitTiming.h"
#include "protocol/progdump/IProgDump.h"
#include "queue/IUpload.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>

class CTempDir;
class IProgress;

namespace Kivra::Port
{
class CPortBase;
}
namespace Protocol::ProgDump
{
class CInstrumentRecord;
class CProgDump;
} // namespace Protocol::ProgDump
namespace Queue
{
struct BankFileType;
class CFolderUnzip;
class CQueue;
} // namespace Queue

// Moves a whole bank between the instrument and a bank archive: one get step
// per program slot and a pack step, or one send step per program file of an
// unpacked archive. One transfer at a time; everything on the GUI thread.
class CManager final : public Protocol::ProgDump::IProgDump, public Queue::IUpload
{
public:
    // The program-dump handler requests with the timing given, and judges
    // answers with the connection's record.
    CManager(Kivra::Port::CPortBase* port, IProgress* progress,
             Protocol::ProgDump::CInstrumentRecord& record,
             const TransmitTiming& timing = TransmitTiming());
    // Removes the transfer folder and stops a running transfer without
    // telling IProgress: the window that would hear of it is going away.
    ~CManager();
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    // Gets bank `bank` (0-based) of the type into the archive.
    void GetBank(const Queue::BankFileType& type, int bank, const wxString& archivePath);
    void GetBank(bool drum, int bank, const wxString& archivePath);
    // Checks the archive and sends its programs into bank `bank` (0-based)
    // of the type.
    void SendBank(const Queue::BankFileType& type, const wxString& archivePath, int bank);
    void SendBank(bool drum, const wxString& archivePath, int bank);

    // What a signal that cuts the running transfer short leaves, for the
    // user who no longer sees the window: the operation's cancelled text,
    // and for a send the programs the instrument acknowledged so far and the
    // one on its way. Empty while no transfer runs.
    [[nodiscard]] wxString GetCancelText() const;

    void OnData(TransferStatus status, const Protocol::ProgDump::ProgramData* data) override;
    void OnAck(TransferStatus status) override;
    void OnProgramStored(int status, const wxString& file) override;

private:
    bool CheckBankIndex(const Queue::BankFileType& type, int bank, const wxString& operation);
    bool CreateTempDir();
    void StartQueue(const wxString& operation, const wxString& completionText);
    void RunQueue();
    // Reports how far the queue is; true when the user cancelled, and then
    // the transfer has ended.
    bool ProgressCancelled();
    void Finish(const wxString& text, bool box);
    // Tells of a transfer that does not begin: status line and error box.
    void Refuse(const wxString& operation, const wxString& text);
    // Refuses a send whose archive did not unpack, in words for its problem.
    void RefuseArchive(const Queue::CFolderUnzip& unzip, int limit);
    // Reads and checks the program files that the unpack wrote, for a send
    // into bank `bank` of the type, and queues a send step for each; false
    // when the send is refused, and then the user has been told why.
    bool QueueUnpackedPrograms(const Queue::BankFileType& type, const Queue::CFolderUnzip& unzip,
                               int limit, int bank);

    IProgress* const m_progress;
    std::unique_ptr<Protocol::ProgDump::CProgDump> m_handler;
    std::unique_ptr<Queue::CQueue> m_queue;
    wxString m_operation;
    wxString m_completionText;
    std::unique_ptr<CTempDir> m_tempDir;
    int m_storedCount = 0;
    // The program files the running get has stored; its pack step reads it.
    std::shared_ptr<wxArrayString> m_storedFiles;
    // The type of the running get; none while no get runs.
    const Queue::BankFileType* m_getting = nullptr;
    // The type and bank of the running send; no type while no send runs.
    const Queue::BankFileType* m_sending = nullptr;
    int m_sendingBank = 0;
    // Handed out only as weak references, which expire with the manager.
    const std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};
