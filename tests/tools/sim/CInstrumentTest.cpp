// The simulator decides what the tests believe about the wire, so its own
// framing is checked against hand-worked frames.
#include "CInstrument.h"

#include <gtest/gtest.h>

namespace
{
using namespace Sim;

// Expects exactly one reply and returns its frame; with no reply it returns empty bytes, so the
// comparison that follows fails instead of reading a missing element.
Bytes Only(const std::vector<Reply>& replies)
{
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : replies.front().frame;
}

// Hand-worked frames, used below both as requests and as the expected answers.
const Bytes kQryVersionSpec{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7};
const Bytes kQryProtocol{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
const Bytes kQryKit40_03{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x03, 0x3F, 0xF7};
const Bytes kDtaKit40_03{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x40,
                         0x03, 0x00, 0x09, 0x0D, 0x0A, 0x60, 0x33, 0xF7};

TEST(SimInstrument, AnswersTheHandshakeWithKnownFrames)
{
    CInstrument instrument;
    // With default settings, the handshake answers must match these frames byte for byte.
    EXPECT_EQ(Only(instrument.Receive(kQryVersionSpec)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x00, 0x00, 0x00, 0x20, 0x00, 0x20,
                     0x40, 0x63, 0xF7}));
    EXPECT_EQ(Only(instrument.Receive(kQryProtocol)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x02, 0x07, 0x00, 0x08, 0x05, 0x65,
                     0xF7}));

    // New version values and an empty protocol list change both the fields and the checksum, so
    // the answers must be built from the settings.
    instrument.SetVersionSpec(3, 0xFFFF, 0xFFFF);
    instrument.SetProtocols({});
    EXPECT_EQ(Only(instrument.Receive(kQryVersionSpec)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x03, 0x7F, 0x7F, 0x60, 0x7F, 0x7F,
                     0x60, 0x23, 0xF7}));
    EXPECT_EQ(Only(instrument.Receive(kQryProtocol)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x00, 0x6A, 0xF7}));
}

TEST(SimInstrument, StoresASentProgramAndGivesItBack)
{
    CInstrument instrument;
    const Bytes qryDrum40_03 = WriteFrame({0x1A, 8, 5, 3, {0x40, 0x03}});
    // A query for a slot with nothing stored gets a status reply instead of data.
    EXPECT_EQ(Only(instrument.Receive(qryDrum40_03)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x0A, 0x40, 0x03, 0x01, 0x4E, 0xF7}))
        << "empty slot";

    // A data frame is acknowledged and stored in kit bank 0, slot 3 only; the drum slot with the
    // same numbers stays empty.
    EXPECT_EQ(Only(instrument.Receive(kDtaKit40_03)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x40, 0x03, 0x00, 0x0B, 0xF7}));
    ASSERT_TRUE(instrument.Slot(BankType::Kit, 0, 3).has_value());
    EXPECT_EQ(instrument.Slot(BankType::Kit, 0, 3)->data, (Bytes{0x12, 0x34, 0x56}));
    EXPECT_FALSE(instrument.Slot(BankType::Drum, 0, 3).has_value());

    // Querying the slot just filled returns exactly the data frame that filled it.
    EXPECT_EQ(Only(instrument.Receive(kQryKit40_03)), kDtaKit40_03);

    // An instrument that leaves the bytes before the status fixed, and the
    // location byte of its program data.
    instrument.SetAnswerLocation(0x00);
    instrument.SetAcknowledgedProgram(0x00);
    const Bytes ack = Only(instrument.Receive(kDtaKit40_03));
    // The comparison starts at the seventh byte and stops before the last two.
    EXPECT_EQ(Bytes(ack.begin() + 6, ack.end() - 2), (Bytes{0x09, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Only(instrument.Receive(qryDrum40_03))[8], 0x00) << "empty slot";
    const Bytes data = Only(instrument.Receive(kQryKit40_03));
    EXPECT_EQ(Bytes(data.begin() + 6, data.begin() + 9), (Bytes{0x08, 0x00, 0x03}));
}

TEST(SimInstrument, PackingRoundTripsEveryLengthUpToAKitProgram)
{
    // Every length from 0 to 300 must pack to (8n+6)/7 bytes and unpack unchanged; for example, 3
    // bytes pack to (24+6)/7 = 4.
    for (std::size_t length = 0; length <= 300; ++length)
    {
        const Program program = CInstrument::MakeProgram(length, static_cast<unsigned>(length));
        const Bytes packed = PackData(program.data);
        ASSERT_EQ(packed.size(), (8 * length + 6) / 7) << length;
        ASSERT_EQ(UnpackData(packed.data(), packed.size()), program.data) << length;
    }
}

TEST(SimInstrument, IgnoresFramesItCannotTake)
{
    CInstrument instrument;
    Bytes badChecksum = kQryProtocol;
    // Flipping one bit of byte 7 breaks the checksum. The other-device frame gets a fresh checksum
    // over its first 7 bytes, so only its device byte is wrong.
    badChecksum[7] ^= 1;
    Bytes otherDevice = kQryProtocol;
    otherDevice[3] = 0x1B;
    otherDevice[7] = FrameChecksum(otherDevice.data(), 7);

    for (const Bytes& frame : {badChecksum, otherDevice, Bytes{0xF0, 0xF7}})
        EXPECT_TRUE(instrument.Receive(frame).empty());
    EXPECT_EQ(instrument.Log().size(), 3u) << "everything the host sent is logged";
}

TEST(SimInstrument, FaultRulesApplyToMatchingRequestsInOrder)
{
    CInstrument instrument;
    instrument.Slot(BankType::Kit, 0, 3) = Program{{1, 2, 3}, 9};
    // Five rules match in the order they were added. The queries below meet them in that order:
    // refuse, twice, late, wrong type, then the silent rule on the protocol query. After that, a
    // kit query is answered normally.
    instrument.AddFault({Fault::Refuse, Request::GetKit, -1, 3, 1, CInstrument::kStatusProtected});
    instrument.AddFault({Fault::Twice, Request::GetKit});
    instrument.AddFault({Fault::Late, Request::GetKit, -1, -1, 1, 0, 700});
    instrument.AddFault({Fault::WrongType, Request::GetKit});
    instrument.AddFault({Fault::Silent, Request::Any});

    const Bytes refused = Only(instrument.Receive(kQryKit40_03));
    EXPECT_EQ(refused[6], 9);
    EXPECT_EQ(refused[9], CInstrument::kStatusProtected);

    const auto twice = instrument.Receive(kQryKit40_03);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].frame, twice[1].frame);

    const auto late = instrument.Receive(kQryKit40_03);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].delay, std::chrono::milliseconds(700));

    EXPECT_EQ(Only(instrument.Receive(kQryKit40_03))[6], 4) << "drum data for a kit query";
    EXPECT_TRUE(instrument.Receive(kQryProtocol).empty()) << "silent";
    EXPECT_EQ(Only(instrument.Receive(kQryKit40_03))[6], 8) << "every rule used up";
}

// An answer kept back waits through the handshake for the next program
// request, and goes out just before that request's own answer, on the wire
// after it when paced.
TEST(SimInstrument, AnswerKeptBackGoesOutWithTheNextProgramRequest)
{
    CInstrument instrument;
    instrument.Slot(BankType::Kit, 0, 3) = Program{{0x12, 0x34, 0x56}, 0};
    instrument.AddFault({Fault::KeptBack, Request::GetKit});
    instrument.AddFault({Fault::Silent, Request::GetKit});
    // The held answer is not released by the protocol query in between; that query gets its own
    // reply.
    EXPECT_TRUE(instrument.Receive(kQryKit40_03).empty());
    EXPECT_EQ(instrument.Receive(kQryProtocol).size(), 1u);
    const auto released = instrument.Receive(kQryKit40_03);
    ASSERT_EQ(released.size(), 1u) << "the request's own answer is silent";
    EXPECT_EQ(released[0].frame, kDtaKit40_03);

    // Paced, the held frame goes out first and the new request's answer follows it.
    instrument.SetPacing(Pacing::WireRate);
    instrument.AddFault({Fault::KeptBack, Request::GetKit});
    EXPECT_TRUE(instrument.Receive(kQryKit40_03).empty());
    const auto both = instrument.Receive(kQryKit40_03);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].frame, kDtaKit40_03);
    EXPECT_EQ(both[1].frame, kDtaKit40_03);
    // Delays count 320 µs per byte: the 11-byte request plus the 16-byte held frame gives 27 × 320
    // = 8640 µs; the second frame adds another 16 bytes.
    EXPECT_EQ(both[0].delay, std::chrono::microseconds((11 + 16) * 320));
    EXPECT_EQ(both[1].delay, std::chrono::microseconds((11 + 16 + 16) * 320));
}

TEST(SimInstrument, WireRatePacingCountsRequestAndReplyBytes)
{
    CInstrument instrument;
    instrument.SetPacing(Pacing::WireRate);
    const auto replies = instrument.Receive(kQryProtocol);
    ASSERT_EQ(replies.size(), 1u);
    // The 9-byte query plus the 14-byte reply gives 23 × 320 = 7360 µs.
    EXPECT_EQ(replies[0].delay, std::chrono::microseconds((9 + 14) * 320));
}
} // namespace
