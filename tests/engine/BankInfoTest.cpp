/*
 * Tests the bank descriptors. The kit and drum types have their keys, display names, counts and
 * names. Counts are read from BankCounts::Current() when a descriptor is constructed and kept from
 * then on. Names past the eighth are "Unknown", and the base descriptor starts empty. GetBankName
 * maps a type and an index to a name. Each test changes the shared counts with a CScopedBankCounts
 * member alive.
 */
#include "engine/BankInfo.h"
#include "engine/BankCounts.h"

#include "CScopedBankCounts.h"
#include "wx_print.h"

#include <gtest/gtest.h>

namespace
{
class BankInfoTest : public testing::Test
{
protected:
    TestSupport::CScopedBankCounts m_counts;

    static std::vector<wxString> Names(const BankInfo& info)
    {
        // The names are copied into a std::vector so that they compare directly with the expected
        // lists.
        return std::vector<wxString>(info.bankNames.begin(), info.bankNames.end());
    }
};

TEST_F(BankInfoTest, DescriptorsAtStartValues)
{
    const KitBankInfo kit;
    EXPECT_EQ("qvx_kitbank", kit.typeKey);
    EXPECT_EQ("Pellor Kit Bank", kit.displayName);
    EXPECT_EQ(8, kit.bankCount);
    EXPECT_EQ(50, kit.programsPerBank);
    EXPECT_EQ(0, kit.selectedBank);
    EXPECT_TRUE(kit.defaultFolder.empty());
    EXPECT_TRUE(kit.presetFile.empty());
    EXPECT_EQ((std::vector<wxString>{"A", "B", "C", "D", "E", "F", "G", "H"}), Names(kit));

    const DrumBankInfo drum;
    EXPECT_EQ("qvx_drumbank", drum.typeKey);
    EXPECT_EQ("Pellor Drum Bank", drum.displayName);
    EXPECT_EQ(8, drum.bankCount);
    EXPECT_EQ(50, drum.programsPerBank);
    EXPECT_EQ((std::vector<wxString>{"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"}), Names(drum));
}

TEST_F(BankInfoTest, OldInstrumentHasFourKitBanksAndDescriptorsAreSnapshots)
{
    // Built before the count changes, so it must keep eight names afterwards.
    const KitBankInfo before;
    BankCounts::Current().kitBanks = 4;
    const KitBankInfo kit;
    EXPECT_EQ(4, kit.bankCount);
    EXPECT_EQ((std::vector<wxString>{"A", "B", "C", "D"}), Names(kit));
    EXPECT_EQ(8, DrumBankInfo().bankCount);
    EXPECT_EQ(8u, before.bankNames.size());

    // A copy keeps every field, the names included.
    BankInfo copy = kit;
    copy.selectedBank = 3;
    EXPECT_EQ(Names(kit), Names(copy));
    EXPECT_EQ("qvx_kitbank", copy.typeKey);
}

TEST_F(BankInfoTest, CountsAboveEightNameTheRestUnknown)
{
    // With ten drum banks, indices 8 and 9 have no name of their own.
    BankCounts::Current().drumBanks = 10;
    const DrumBankInfo drum;
    ASSERT_EQ(10u, drum.bankNames.size());
    EXPECT_EQ("U8", drum.bankNames[7]);
    EXPECT_EQ("Unknown", drum.bankNames[8]);
    EXPECT_EQ("Unknown", drum.bankNames[9]);
}

TEST_F(BankInfoTest, DefaultDescriptorIsEmpty)
{
    const BankInfo info;
    EXPECT_EQ(0, info.bankCount);
    EXPECT_EQ(0, info.programsPerBank);
    EXPECT_TRUE(info.bankNames.empty());
    EXPECT_TRUE(info.typeKey.empty());
}

TEST(GetBankNameTest, NamesByTypeAndIndex)
{
    const struct
    {
        int type;
        int index;
        const char* name;
    } cases[] = {{0, 0, "A"},  {0, 7, "H"},  {0, 8, "Unknown"}, {0, -1, "Unknown"},
                 {1, 0, "U1"}, {1, 7, "U8"}, {1, 8, "Unknown"}, {1, -1, "Unknown"},
                 {5, 2, "U3"}, {-1, 0, "U1"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, GetBankName(c.type, c.index)) << c.type << " " << c.index;
}
} // namespace
