#include "queue/BankFileType.h"

#include "queue/CPatchDownload.h"
#include "queue/CPatchUpload.h"
#include "queue/CPerfDownload.h"
#include "queue/CPerfUpload.h"
#include "tamlo/filestream/CTag.h"

#include <utility>

namespace Queue
{
namespace
{
template <class Step>
std::unique_ptr<CQueueEntryBase>
MakeGetStep(Protocol::ProgDump::CProgDump* handler, IUpload* listener, int bank, int slot,
            const Tamlo::FS::CHeldFolder& targetFolder, const wxString& targetFile)
{
    return std::make_unique<Step>(handler, listener, bank, slot, targetFolder, targetFile);
}

template <class Step>
std::unique_ptr<CQueueEntryBase> MakeSendStep(Protocol::ProgDump::CProgDump* handler,
                                              CProgramFileReader::Program checked, int bank,
                                              int program)
{
    return std::make_unique<Step>(handler, std::move(checked), bank, program);
}
} // namespace

// clang-format off
constexpr BankFileType kKitFiles{
    "Kit", "Pellor Kit Bank", "qvxk", "qvx_kitbank",
    BankFileType::Counts::Kit, 8, 4, 50, // banks, on an old instrument, programs per bank
    {"A", "B", "C", "D", "E", "F", "G", "H"},
    // The instrument takes kit programs of 247 bytes; files that carry one
    // byte more keep it, but it is not sent.
    248,
    &MakeGetStep<CPerfUpload>, &MakeSendStep<CPerfDownload>,
};

constexpr BankFileType kDrumFiles{
    "Drum", "Pellor Drum Bank", "qvxd", "qvx_drumbank",
    BankFileType::Counts::Drum, 8, 8, 50, // banks, on an old instrument, programs per bank
    {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"},
    0, // every file sent whole
    &MakeGetStep<CPatchUpload>, &MakeSendStep<CPatchDownload>,
};
// clang-format on

namespace
{
constexpr bool Same(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr std::size_t Length(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// A tag holds four characters: a longer extension would be cut to the tag of
// another. Every bank a handshake may report has a name.
constexpr bool Sound(const BankFileType& type)
{
    return Length(type.programExtension) == 4 && type.oldInstrumentBanks <= type.banks &&
           type.banks <= int(type.bankNames.size());
}

// Each type is known by its own word, tag, key and counts.
constexpr bool Apart(const BankFileType& a, const BankFileType& b)
{
    return !Same(a.word, b.word) && !Same(a.programExtension, b.programExtension) &&
           !Same(a.bankTypeKey, b.bankTypeKey) && a.counts != b.counts;
}

constexpr bool AllSoundAndApart()
{
    for (const BankFileType* type : kBankFileTypes)
    {
        if (!Sound(*type))
            return false;
        for (const BankFileType* other : kBankFileTypes)
            if (other != type && !Apart(*type, *other))
                return false;
    }
    return true;
}

static_assert(AllSoundAndApart());
} // namespace

std::size_t BankFileType::SentLength(std::size_t length) const
{
    return trimmedLength != 0 && length == trimmedLength ? length - 1 : length;
}

const BankFileType& BankFileType::Of(bool drum)
{
    return drum ? kDrumFiles : kKitFiles;
}

const BankFileType* BankFileType::WithTag(const Tamlo::FileStream::CTag& tag)
{
    for (const BankFileType* type : kBankFileTypes)
        if (tag == Tamlo::FileStream::CTag(type->programExtension))
            return type;
    return nullptr;
}

const BankFileType* BankFileType::WithBankTypeKey(const wxString& key)
{
    for (const BankFileType* type : kBankFileTypes)
        if (key == type->bankTypeKey)
            return type;
    return nullptr;
}
} // namespace Queue
