#pragma once

namespace Queue
{
// How the files of one bank type are named: the extension of its program
// files, which is also their tag, and the type key of its bank archives,
// which is also the archives' file extension.
struct BankFileType
{
    const char* programExtension;
    const char* bankTypeKey;
};

inline constexpr BankFileType kKitFiles{"qvxk", "qvx_kitbank"};
inline constexpr BankFileType kDrumFiles{"qvxd", "qvx_drumbank"};
} // namespace Queue
