/*
 * Tests CMetaData's unset defaults and how GetCRC32 either returns a stored value or asks the
 * record's ILazyCRC hook. A stored value is returned without asking the hook. Otherwise the hook's
 * first answer is kept, unless it is -1, which means no value and is asked for again. Copying or
 * assigning a record does not carry the hook over.
 */
#include "tamlo/filestream/CMetaData.h"

#include <gtest/gtest.h>

using Tamlo::FileStream::CMetaData;
using Tamlo::FileStream::FileStreamError;

namespace
{

// Answers with a fixed value and code, and counts the questions.
class CountingHook : public CMetaData::ILazyCRC
{
public:
    CountingHook(int32_t value, FileStreamError code) : m_value(value), m_code(code) {}
    // Counts each call and answers with the fixed value and code, so the tests can see how often
    // the record asks.
    FileStreamError Compute(int32_t* crc) override
    {
        ++calls;
        *crc = m_value;
        return m_code;
    }
    int calls = 0;

private:
    int32_t m_value;
    FileStreamError m_code;
};

} // namespace

TEST(CMetaData, NewRecordIsUnset)
{
    CMetaData meta;
    EXPECT_EQ(meta.GetBank(), -1);
    EXPECT_EQ(meta.GetProgram(), -1);
    EXPECT_EQ(meta.GetParam1(), -1);
    EXPECT_EQ(meta.GetParam2(), -1);
    EXPECT_EQ(meta.GetDataSize(), -1);
    EXPECT_TRUE(meta.GetName().empty());
    EXPECT_FALSE(meta.GetTime().IsValid());
    // A new record already has a hook of its own, yet GetCRC32 still gives -1.
    EXPECT_NE(meta.GetCRCHook(), nullptr);
    EXPECT_EQ(meta.GetCRC32(), -1);
}

TEST(CMetaData, StoredCRCNeverAsksTheHook)
{
    CountingHook hook(42, Tamlo::FileStream::FSE_SUCCESS);
    CMetaData meta;
    meta.SetCRCHook(&hook);
    meta.SetCRC32(0x12345678);
    EXPECT_EQ(meta.GetCRC32(), 0x12345678);
    EXPECT_EQ(hook.calls, 0);
}

TEST(CMetaData, WithoutHookThereIsNoCRC)
{
    CMetaData meta;
    meta.SetCRCHook(nullptr);
    EXPECT_EQ(meta.GetCRC32(), -1);
}

TEST(CMetaData, HookValueIsCachedWhateverItsCode)
{
    CountingHook hook(1234, Tamlo::FileStream::FSE_CHECKSUM);
    CMetaData meta;
    meta.SetCRCHook(&hook);
    // The FSE_CHECKSUM code does not stop the value from being returned and kept, so the second
    // call does not reach the hook.
    EXPECT_EQ(meta.GetCRC32(), 1234);
    EXPECT_EQ(meta.GetCRC32(), 1234);
    EXPECT_EQ(hook.calls, 1);
}

TEST(CMetaData, HookWithoutValueIsAskedAgain)
{
    CountingHook hook(-1, Tamlo::FileStream::FSE_SUCCESS);
    CMetaData meta;
    meta.SetCRCHook(&hook);
    EXPECT_EQ(meta.GetCRC32(), -1);
    EXPECT_EQ(meta.GetCRC32(), -1);
    EXPECT_EQ(hook.calls, 2);
}

TEST(CMetaData, CopiesDoNotKeepTheHook)
{
    CountingHook hook(99, Tamlo::FileStream::FSE_SUCCESS);
    CMetaData meta;
    meta.SetBank(3);
    meta.SetName("Kit 001");
    meta.SetCRCHook(&hook);

    CMetaData copy(meta);
    CMetaData assigned;
    assigned = meta;
    for (CMetaData* record : {&copy, &assigned})
    {
        EXPECT_EQ(record->GetBank(), 3);
        EXPECT_EQ(record->GetName(), "Kit 001");
        // The copies lose the hook and report -1, while the original still asks its hook and gets
        // 99.
        EXPECT_NE(record->GetCRCHook(), &hook);
        EXPECT_EQ(record->GetCRC32(), -1);
    }
    EXPECT_EQ(hook.calls, 0);
    EXPECT_EQ(meta.GetCRC32(), 99);
}
