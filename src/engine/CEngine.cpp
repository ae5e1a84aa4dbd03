/*
 * Drives one instrument connection. The constructor starts the handshake, and its result arrives
 * in OnCtrlResult. A success there stores each type's bank counts process-wide and, when the
 * program dump is present at version 5, creates the manager that runs bank transfers. SendBank
 * builds a descriptor for the type, prefills it with the remembered folder and bank, lets the
 * dialog choose, and hands the choice to the manager.
 */
#include "engine/CEngine.h"

#include "engine/BankCounts.h"
#include "engine/BankInfo.h"
#include "engine/CManager.h"
#include "engine/IProgress.h"
#include "engine/ISendBankDialog.h"
#include "protocol/CCtrl.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "queue/BankFileType.h"

#include <wx/debug.h>

#include <optional>

namespace
{
// Only this exact version connects; a lower or a higher one gets its own upgrade message.
const int ProgDumpVersion = 5;
// Instruments of an older version have fewer banks of some types.
const std::uint32_t AllBanksVersion = 129;
} // namespace

CEngine::CEngine(wxWindow* mainWindow, Kivra::Port::CPortBase* port, IProgress* progress,
                 Protocol::ProgDump::CInstrumentRecord& record, const wxString& lastFolder,
                 const wxString& startFolder, const TransmitTiming& timing)
    : m_mainWindow(mainWindow), m_port(port), m_progress(progress),
      m_ctrl(new Protocol::CCtrl(port, this, timing)), m_lastFolder(lastFolder),
      m_startFolder(startFolder), m_timing(timing), m_record(record)
{
    m_progress->SetStatus("Handshaking...");
    m_ctrl->StartHandshake();
}

// Resets the handshake handler before the manager, the reverse of the order that member
// destruction alone would give.
CEngine::~CEngine()
{
    m_ctrl.reset();
    m_manager.reset();
}

void CEngine::OnCtrlResult(TransferStatus result, std::uint32_t version)
{
    // The version reply came, whatever became of the rest of the handshake.
    if (const std::optional<std::uint32_t> replied = m_ctrl->GetInstrumentVersion())
        m_record.Handshaken(*replied);
    if (result == TransferNoReply)
    {
        m_progress->SetStatus("No reply from drum. Please check MIDI setup.");
        return;
    }
    if (result != TransferSuccess)
    {
        m_progress->SetStatus(wxString::Format("Unable to connect to drum: %s", "Unknown error"));
        return;
    }

    // An instrument below version 129 gets each type's older bank count: version 128 takes
    // oldInstrumentBanks, 129 takes banks. Descriptors built earlier keep the counts they had.
    for (const Queue::BankFileType* type : Queue::kBankFileTypes)
        BankCounts::Current().Set(
            *type, version < AllBanksVersion ? type->oldInstrumentBanks : type->banks,
            type->programsPerBank);

    const int progDumpVersion = m_ctrl->GetProgDumpVersion();
    const bool ok = m_ctrl->IsProgDumpPresent() && progDumpVersion == ProgDumpVersion;
    if (ok)
    {
        m_progress->SetStatus("Ready to roll");
        m_manager.reset(new CManager(m_port, m_progress, m_record, m_timing));
    }
    else if (!m_ctrl->IsProgDumpPresent())
        m_progress->SetStatus("ERROR: ProgDump not supported. Please restart drum.");
    else if (progDumpVersion < ProgDumpVersion)
        m_progress->SetStatus(wxString::Format("ERROR: Please upgrade your drum OS. (PD %d < %d)",
                                               progDumpVersion, ProgDumpVersion));
    else
        m_progress->SetStatus(wxString::Format("ERROR: Please upgrade your Manager (PD %d > %d).",
                                               progDumpVersion, ProgDumpVersion));
    // Reported as connected only when a manager was made just above; the early returns never call
    // this.
    m_progress->SetConnected(ok);
}

void CEngine::PrefillDialog(BankInfo& info) const
{
    info.defaultFolder = m_lastFolder;
    info.startFolder = m_startFolder;
    info.selectedBank = m_lastBank;
}

void CEngine::SendKitBank(const wxString& presetFile, ISendBankDialog& dialog)
{
    SendBank(Queue::kKitFiles, presetFile, dialog);
}

void CEngine::SendDrumBank(const wxString& presetFile, ISendBankDialog& dialog)
{
    SendBank(Queue::kDrumFiles, presetFile, dialog);
}

void CEngine::SendBank(const Queue::BankFileType& type, const wxString& presetFile,
                       ISendBankDialog& dialog)
{
    // Without a manager, this asserts in debug builds and returns at once.
    wxCHECK_RET(m_manager, "bank commands need a connected instrument");
    BankInfo info(type);
    PrefillDialog(info);
    if (!presetFile.empty())
        info.presetFile = presetFile;
    ISendBankDialog::BankChoice choice;
    // A cancelled dialog leaves the remembered folder and bank unchanged, and nothing is sent.
    if (!dialog.Choose(info, choice))
        return;
    // Remembered before the transfer starts, so they stay even when the
    // archive is then refused.
    m_lastFolder = choice.folder;
    m_lastBank = choice.bank;
    m_manager->SendBank(type, choice.file, choice.bank);
}
