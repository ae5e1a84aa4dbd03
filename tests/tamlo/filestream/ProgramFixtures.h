#pragma once

#include "tamlo/filestream/CMetaData.h"

#include <vector>

namespace TamloTest
{

// A program with every header field set, pinned byte for byte in both file versions.
extern const std::vector<unsigned char> FixtureData;
extern const std::vector<unsigned char> FixtureVersion0;
extern const std::vector<unsigned char> FixtureVersion1;
constexpr int32_t FixtureDataCRC32 = 0x36A22D95;

// A record that describes the fixture program.
Tamlo::FileStream::CMetaData FixtureRecord();

} // namespace TamloTest
