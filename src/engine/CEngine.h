#pragma once

#include "protocol/ICtrl.h"
#include "protocol/TransmitTiming.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

struct BankInfo;
class CManager;
class IProgress;
class ISendBankDialog;
class wxWindow;

namespace Kivra::Port
{
class CPortBase;
}
namespace Protocol
{
class CCtrl;
namespace ProgDump
{
class CInstrumentRecord;
}
} // namespace Protocol
namespace Queue
{
struct BankFileType;
}

// The connection to one instrument on one MIDI port: handshakes when created
// and, when the instrument speaks the program-dump protocol at version 5,
// creates the bank transfer manager. A new connect makes a new engine.
class CEngine final : public Protocol::ICtrl
{
public:
    // The start folder is where the bank dialogs' file dialogs start while
    // no folder is remembered. Both request handlers, the handshake's and
    // the manager's, request with the timing given. The record is the
    // connection's: the handshake tells it the instrument's version, and the
    // manager's handler judges answers with it.
    CEngine(wxWindow* mainWindow, Kivra::Port::CPortBase* port, IProgress* progress,
            Protocol::ProgDump::CInstrumentRecord& record, const wxString& lastFolder,
            const wxString& startFolder = wxString(),
            const TransmitTiming& timing = TransmitTiming());
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    void OnCtrlResult(TransferStatus result, std::uint32_t version) override;

    // None until a handshake found the program-dump protocol at version 5.
    CManager* GetManager() const { return m_manager.get(); }

    // The folder and bank last chosen in a bank dialog.
    const wxString& GetLastFolder() const { return m_lastFolder; }
    void SetLastFolder(const wxString& folder) { m_lastFolder = folder; }
    int GetLastBank() const { return m_lastBank; }
    void SetLastBank(int bank) { m_lastBank = bank; }
    // Prefills a bank dialog's descriptor with the remembered folder and bank
    // and the start folder.
    void PrefillDialog(BankInfo& info) const;

    // Let the user choose an archive of the type and a bank in the dialog,
    // remember the choice and start sending it. The preset file, when not
    // empty, is the archive the dialog starts with. Only with a manager.
    void SendBank(const Queue::BankFileType& type, const wxString& presetFile,
                  ISendBankDialog& dialog);
    void SendKitBank(const wxString& presetFile, ISendBankDialog& dialog);
    void SendDrumBank(const wxString& presetFile, ISendBankDialog& dialog);

private:
    // The window that made the engine; kept, but nothing is called on it.
    [[maybe_unused]] wxWindow* const m_mainWindow;
    Kivra::Port::CPortBase* const m_port;
    IProgress* const m_progress;
    std::unique_ptr<Protocol::CCtrl> m_ctrl;
    std::unique_ptr<CManager> m_manager;
    wxString m_lastFolder;
    int m_lastBank = 0;
    const wxString m_startFolder;
    const TransmitTiming m_timing;
    Protocol::ProgDump::CInstrumentRecord& m_record;
};
