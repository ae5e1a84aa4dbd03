/*
 * Checks that GetFileStreamErrorText gives the listed text for each code from 0 to 19 in order,
 * and the undefined text for -1.
 */
#include "tamlo/filestream/FileStreamError.h"

#include <gtest/gtest.h>

using Tamlo::FileStream::FileStreamError;
using Tamlo::FileStream::GetFileStreamErrorText;

TEST(FileStreamError, TextsOfAllCodes)
{
    // Codes 12 and 19 have no text of their own and share "Undefined error" with -1.
    const char* const texts[] = {"Success",
                                 "Error",
                                 "Header error",
                                 "Checksum error (File seems broken)",
                                 "Argument error",
                                 "File error",
                                 "Internal error",
                                 "Tag error",
                                 "Unsupported version",
                                 "Memory error",
                                 "Stream open error",
                                 "Stream read error",
                                 "Undefined error",
                                 "Stream seek error",
                                 "Stream EOF error",
                                 "Stream error",
                                 "Stream close error",
                                 "File is too small",
                                 "Stream type error",
                                 "Undefined error"};
    // Each code is made from its index, so this table must follow the numbering of the error
    // codes.
    for (int32_t code = 0; code < 20; ++code)
    {
        EXPECT_EQ(GetFileStreamErrorText(FileStreamError(code)), texts[code]) << code;
    }
    EXPECT_EQ(GetFileStreamErrorText(FileStreamError(-1)), "Undefined error");
}
