#pragma once

#include "queue/CProgramFileReader.h"

#include <array>
#include <cstddef>
#include <memory>

class wxString;

namespace Protocol::ProgDump
{
class CProgDump;
}
namespace Tamlo::FileStream
{
class CTag;
}
namespace Tamlo::FS
{
class CHeldFolder;
}

namespace Queue
{
class CQueueEntryBase;
class IUpload;

// Make the step that gets one program into a program file, created in the
// target folder, and the one that sends a program as its file
// was read and checked to a slot.
using GetStepMaker = std::unique_ptr<CQueueEntryBase> (*)(
    Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank, int slot,
    const Tamlo::FS::CHeldFolder& targetFolder, const wxString& targetFile);
using SendStepMaker = std::unique_ptr<CQueueEntryBase> (*)(Protocol::ProgDump::CProgDump* handler,
                                                           CProgramFileReader::Program checked,
                                                           int bank, int program);

// One bank type, kit or drum: the only place that tells the types apart. Code
// that deals with one type holds its row and asks it; a boolean or a number
// for the type is turned into the row once, where an interface passes one.
struct BankFileType
{
    // Which of the counts that a handshake sets (the engine's BankCounts) are
    // the type's; the engine keeps them, the row only names them.
    enum class Counts
    {
        Kit,
        Drum
    };

    const char* word;             // "Kit": status texts and program file names
    const char* displayName;      // the type's name in the bank dialogs
    const char* programExtension; // of the type's program files, also their tag
    const char* bankTypeKey;      // of the type's bank archives, also their extension
    Counts counts;
    // What a handshake sets the counts to; an instrument too old for all of
    // the type's banks has oldInstrumentBanks.
    int banks;
    int oldInstrumentBanks;
    int programsPerBank;
    // The names of banks 0..7.
    std::array<const char*, 8> bankNames;
    // A program file of the type whose data is this long is sent without its
    // last byte; 0 when the type sends every file whole.
    std::size_t trimmedLength;
    // The type's own steps.
    GetStepMaker makeGetStep;
    SendStepMaker makeSendStep;

    // How many of a program file's data bytes go to the instrument.
    std::size_t SentLength(std::size_t length) const;

    // The type of the interfaces that take a flag for it.
    static const BankFileType& Of(bool drum);
    // The type whose program files carry the tag, or none.
    static const BankFileType* WithTag(const Tamlo::FileStream::CTag& tag);
    // The type whose bank archives have the extension, or none.
    static const BankFileType* WithBankTypeKey(const wxString& key);
};

// The two bank types, and a list of both for finding one.
extern const BankFileType kKitFiles;
extern const BankFileType kDrumFiles;
inline constexpr const BankFileType* kBankFileTypes[] = {&kKitFiles, &kDrumFiles};
} // namespace Queue
