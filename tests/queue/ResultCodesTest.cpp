// Checked when this file compiles: each family of result codes is a type of
// its own, so a code of one family, or a bare number, cannot be handed on
// where another family's code is expected. The families meet in the transfer
// steps, which turn request, file and archive results into their own.

#include "kivra/port/CPortBase.h"
#include "kivra/port/EPortError.h"
#include "protocol/TransferStatus.h"
#include "protocol/progdump/CProgDump.h"
#include "protocol/progdump/ProgDumpStatus.h"
#include "queue/CQueueEntryBase.h"
#include "tamlo/filestream/CBINFileInputStream.h"
#include "tamlo/filestream/CBINFileOutputStream.h"
#include "tamlo/filestream/FileStreamError.h"
#include "tamlo/zip/CZip.h"

#include <type_traits>

namespace
{
using Kivra::Port::EPortError;
using Protocol::ProgDump::ProgDumpStatus;
using StepResult = Queue::CQueueEntryBase::Result;
using Tamlo::FileStream::FileStreamError;
using ZipResult = Tamlo::Zip::CZip::Result;

// Take accepts its own family's code after the Leading arguments, and neither
// a number nor the code of any other family.
template <class... Codes> struct Families
{
    template <class Own, class Take, class... Leading>
    static constexpr bool TakeOnly =
        std::is_invocable_v<Take, Leading..., Own> && !std::is_invocable_v<Take, Leading..., int> &&
        ((std::is_same_v<Codes, Own> || !std::is_invocable_v<Take, Leading..., Codes>)&&...);
};
using AllCodes =
    Families<TransferStatus, ProgDumpStatus, StepResult, FileStreamError, ZipResult, EPortError>;

static_assert(AllCodes::TakeOnly<TransferStatus, decltype(&GetTransferStatusText)>);
static_assert(
    AllCodes::TakeOnly<ProgDumpStatus, decltype(&Protocol::ProgDump::GetProgDumpStatusText)>);
static_assert(
    AllCodes::TakeOnly<FileStreamError, decltype(&Tamlo::FileStream::GetFileStreamErrorText)>);
static_assert(AllCodes::TakeOnly<EPortError, decltype(&Kivra::Port::CPortBase::GetErrorText),
                                 const Kivra::Port::CPortBase&>);

// What gives a code gives it in its family's type.
template <class Code, class Result> constexpr bool Gives = std::is_same_v<Code, Result>;
static_assert(
    Gives<TransferStatus,
          decltype(std::declval<Protocol::ProgDump::CProgDump&>().RequestPerfFile(0, 0))>);
static_assert(Gives<FileStreamError,
                    decltype(std::declval<Tamlo::FileStream::CBINFileInputStream&>().GetError())>);
static_assert(Gives<FileStreamError,
                    decltype(std::declval<Tamlo::FileStream::CBINFileOutputStream&>().GetError())>);
static_assert(Gives<EPortError, decltype(std::declval<Kivra::Port::CPortBase&>().Receive(
                                    std::declval<Kivra::CBitStreamI&>()))>);

// The numbers that no text pins (the others show in their texts' tests): the
// archive's and the steps' results, and the codes that share a text.
static_assert(ZipResult::Done == 0 && ZipResult::Failed == 1 && ZipResult::Cancelled == 2);
static_assert(StepResult::OK == 0 && StepResult::COMPLETE == 1 && StepResult::FAILED == 3);
static_assert(TransferError == 1);
static_assert(Tamlo::FileStream::FSE_STREAM_WRITE == 12);
static_assert(Kivra::Port::PortErrorChecksum == 2 && Kivra::Port::PortErrorProtocolIndex == 4);
} // namespace
