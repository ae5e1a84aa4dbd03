/*
 * Tests CTag, which keeps at most four characters as zero-padded bytes. Longer text is cut and
 * short text padded. Empty text, or text with any character outside Latin-1, gives CTag::Empty(),
 * which is also a new record's tag.
 */
#include "tamlo/filestream/CTag.h"

#include "tamlo/filestream/CMetaData.h"

#include <gtest/gtest.h>

#include <cstring>

using Tamlo::FileStream::CTag;

TEST(CTag, KeepsAtMostFourCharacters)
{
    EXPECT_EQ(CTag("qvxkz"), CTag("qvxk"));
    EXPECT_EQ(CTag("qvxk").ToString(), "qvxk");
    EXPECT_EQ(CTag("abc").ToString(), "abc");
}

TEST(CTag, ShortTextIsZeroPadded)
{
    const CTag tag("ab");
    EXPECT_EQ(std::memcmp(tag.GetBytes(), "ab\0\0\0", 5), 0);
    // Padding is done with zero bytes, so a trailing space makes a different tag.
    EXPECT_NE(tag, CTag("ab "));
}

TEST(CTag, EmptyTextGivesTheDefaultTag)
{
    const CTag empty("");
    EXPECT_EQ(empty, CTag::Empty());
    EXPECT_EQ(empty, Tamlo::FileStream::CMetaData().GetTag());
    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(std::memcmp(empty.GetBytes(), "\0\0\0\0\0", 5), 0);
}

TEST(CTag, TextOutsideLatin1GivesTheEmptyTag)
{
    EXPECT_EQ(CTag(wxString::FromUTF8("\xE2\x82\xAC"
                                      "abc")),
              CTag::Empty());
    EXPECT_EQ(CTag(wxString::FromUTF8("\xC3\xA9t\xC3\xA9")).ToString(),
              wxString::FromUTF8("\xC3\xA9t\xC3\xA9"));
}
