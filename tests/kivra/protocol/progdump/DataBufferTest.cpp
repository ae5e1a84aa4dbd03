#include "kivra/protocol/progdump/CProgDumpBase.h"

#include "kivra/protocol/progdump/CProgDumpMessages.h"

#include "RecordingProgDump.h"

#include <gtest/gtest.h>

using namespace Kivra::Protocol::ProgDump;
using KivraTest::CRecordingProgDump;
using KivraTest::CTestPort;
using KivraTest::Hex;
using KivraTest::Receive;

// One test in its own process: the buffer is allocated once per process.
TEST(CProgDumpBaseDataBuffer, CountsAsAllocatedOnlyOnceAnAllocationSucceeded)
{
    CTestPort port(0x1A);
    {
        // Sizes that allocate nothing leave the buffer to a later construction.
        CRecordingProgDump none(&port, 0, 0x0B, 5);
        CRecordingProgDump negative(&port, -5, 0x0B, 5);
        EXPECT_EQ(CProgDumpBase::GetDataBuffer(), nullptr);
        EXPECT_EQ(CProgDumpBase::GetDataBufferSize(), 0u);

        // Without a buffer, a data message reaches no handler, also without
        // program data: its data pointer would be null.
        port.Attach(&none);
        Receive(port, Hex("F0 7D 7F 1A 08 05 08 40 03 00 09 0D 0A 60 33 F7"));
        Receive(port, KivraTest::Framed("F0 7D 7F 1A 08 05 08 40 03 00"));
        EXPECT_EQ(none.calls, "");
        port.Detach(&none);
    }

    CRecordingProgDump first(&port, 300, 0x0B, 5);
    ASSERT_NE(CProgDumpBase::GetDataBuffer(), nullptr);
    EXPECT_EQ(CProgDumpBase::GetDataBufferSize(), 300u);
    uint8_t* buffer = CProgDumpBase::GetDataBuffer();

    CRecordingProgDump later(&port, 1000, 0x0B, 5);
    EXPECT_EQ(CProgDumpBase::GetDataBuffer(), buffer);
    EXPECT_EQ(CProgDumpBase::GetDataBufferSize(), 300u);

    port.Attach(&first);
    Receive(port, Hex("F0 7D 7F 1A 08 05 08 40 03 00 09 0D 0A 60 33 F7"));
    EXPECT_EQ(first.calls, "DtaPerfFile");
    port.Detach(&first);
}
