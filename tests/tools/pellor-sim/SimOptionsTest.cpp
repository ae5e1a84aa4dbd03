/*
 * Checks the simulator's command-line parser. One test parses a full argument list and checks the
 * options it yields, including values the parser fills in itself. The other feeds argument lists
 * that must each be refused with a message.
 */
#include "pellor-sim/SimOptions.h"

#include <gtest/gtest.h>

using Sim::Fault;
using Sim::FaultRule;
using Sim::ParseSimOptions;
using Sim::Request;
using Sim::SimOptions;

TEST(SimOptions, FaultsFillsAndHandshakeAsWritten)
{
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(
        {"--name",      "Drum Sim",
         "--device-id", "127",
         "--fill",      "kit:3",
         "--fill",      "drum:0:200",
         "--fault",     "late,on=get-kit,bank=2,program=49,count=forever,delay=6000",
         "--fault",     "refuse,status=5",
         "--fault",     "kept-back,on=send-drum",
         "--version",   "131",
         "--protocols", "7:0,8:4",
         "--instant",   "--memory",
         "/tmp/m"},
        options, error))
        << error;
    EXPECT_EQ(options.deviceName, "Drum Sim");
    EXPECT_EQ(options.deviceId, 127);
    ASSERT_EQ(options.fills.size(), 2u);
    EXPECT_EQ(options.fills[0].bank, 3);
    // "--fill kit:3" gives no program size, so the 128 checked here comes from the parser.
    EXPECT_EQ(options.fills[0].programSize, 128u);
    EXPECT_EQ(options.fills[1].type, Sim::BankType::Drum);
    EXPECT_EQ(options.fills[1].programSize, 200u);
    ASSERT_EQ(options.faults.size(), 3u);
    const FaultRule& late = options.faults[0];
    EXPECT_EQ(late.fault, Fault::Late);
    EXPECT_EQ(late.on, Request::GetKit);
    EXPECT_EQ(late.bank, 2);
    EXPECT_EQ(late.program, 49);
    EXPECT_EQ(late.count, FaultRule::kForever);
    EXPECT_EQ(late.delayMilliseconds, 6000);
    EXPECT_EQ(options.faults[1].fault, Fault::Refuse);
    // A fault without on= matches any request, and one without count= fires once, as the next line
    // checks.
    EXPECT_EQ(options.faults[1].on, Request::Any);
    EXPECT_EQ(options.faults[1].count, 1);
    EXPECT_EQ(options.faults[1].status, 5);
    EXPECT_EQ(options.faults[2].fault, Fault::KeptBack);
    EXPECT_EQ(options.faults[2].on, Request::SendDrum);
    EXPECT_EQ(options.version, 131);
    // "7:0,8:4" pairs protocol numbers with values, so entry 8 reads back as 4.
    EXPECT_EQ(options.protocols->at(8), 4);
    EXPECT_EQ(options.pacing, Sim::Pacing::Instant);
    EXPECT_EQ(options.memoryPath, "/tmp/m");
}

TEST(SimOptions, RefusesWhatItDoesNotUnderstand)
{
    // Each list breaks one rule: an unknown option, a missing value, a forbidden character in the
    // name, an out-of-range number, a malformed fill or fault, a protocol without its value, or a
    // negative version.
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--name"},
        {"--name", "A=B"}, // would break the device list
        {"--name", "A;B"},
        {"--device-id", "128"},
        {"--fill", "kit"},
        {"--fill", "kit:8"},
        {"--fill", "snare:0"},
        {"--fault", "sometimes"},
        {"--fault", "late,on=never"},
        {"--fault", "late,bank"},
        {"--fault", "late,count=0"},
        {"--protocols", "7"},
        {"--version", "-1"},
    };
    for (const auto& arguments : cases)
    {
        SimOptions options;
        std::string error;
        // Streaming the first argument names the failing case in the test output.
        EXPECT_FALSE(ParseSimOptions(arguments, options, error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}
