/*
 * Tests that the simulator's memory file keeps every program slot when it is saved and loaded
 * again, and that it refuses a file with a bad line. Each test works on a temporary file of its
 * own, which `SetUp` creates and `TearDown` deletes.
 */
#include "pellor-sim/CMemoryFile.h"

#include "CInstrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using Sim::BankType;
using Sim::CInstrument;
using Sim::CMemoryFile;

namespace
{
class MemoryFile : public testing::Test
{
protected:
    void SetUp() override
    {
        char path[] = "/tmp/pellor-sim-memory-XXXXXX";
        // mkstemp puts a unique name in place of the X's and creates the file there; only the path
        // is kept, so the descriptor is closed straight away.
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = path;
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    // Replaces whatever the file held with `text`.
    void Write(const std::string& text) { std::ofstream(m_path) << text; }

    std::string m_path;
};
} // namespace

TEST_F(MemoryFile, SavedBanksLoadBackSlotForSlot)
{
    CInstrument saved;
    saved.FillBank(BankType::Kit, 0, 40);
    saved.FillBank(BankType::Drum, 7, 3);
    saved.Slot(BankType::Kit, 0, 12).reset();
    saved.Slot(BankType::Drum, 2, 49) = Sim::Program{{}, 0x7F};
    std::string error;
    ASSERT_TRUE(CMemoryFile::Save(m_path, saved, error)) << error;

    CInstrument loaded;
    ASSERT_TRUE(CMemoryFile::Load(m_path, loaded, error)) << error;
    // Every slot of both bank types is compared, including the ones emptied or never filled.
    for (BankType type : {BankType::Kit, BankType::Drum})
        for (int bank = 0; bank < Sim::kBankCount; ++bank)
            for (int slot = 0; slot < Sim::kProgramsPerBank; ++slot)
                EXPECT_EQ(loaded.Slot(type, bank, slot), saved.Slot(type, bank, slot))
                    << int(type) << " " << bank << " " << slot;
}

TEST_F(MemoryFile, MalformedLineIsNamedAndNothingIsLoaded)
{
    const std::string lines[] = {
        "kit 8 0 0 00",      // bank out of range
        "kit 0 50 0 00",     // slot out of range
        "kit 0 0 256 00",    // extra out of range
        "kit 0 0 0 0",       // half a byte
        "kit 0 0 0 zz",      // no hexadecimal
        "snare 0 0 0 00",    // no such bank type
        "kit 0 0 0",         // no data
        "kit 0 0 0 00 more", // trailing field
        "kit -1 0 0 00",
    };
    for (const std::string& line : lines)
    {
        Write("# comment\nkit 0 1 0 aa\n\n" + line + "\n");
        CInstrument instrument;
        std::string error;
        EXPECT_FALSE(CMemoryFile::Load(m_path, instrument, error)) << line;
        EXPECT_NE(error.find(":4:"), std::string::npos) << error;
        EXPECT_FALSE(instrument.Slot(BankType::Kit, 0, 1).has_value()) << line;
    }
}
