// Archives whose bytes change while they are unpacked, as another process
// writing them, or a share that serves other bytes the second time, could
// change them: what is written is what was checked, or nothing more.
#include "tamlo/zip/CZip.h"

#include "ProgressLog.h"
#include "raw_zip.h"
#include "scoped_override.h"
#include "temp_folder.h"
#include "zip_folders.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using Tamlo::Zip::CZip;
using namespace TamloTest;
using namespace TestSupport;

namespace
{

using Bytes = std::vector<unsigned char>;

RawEntry Entry(const std::string& name, Bytes data)
{
    RawEntry entry;
    entry.name = name;
    entry.data = std::move(data);
    return entry;
}

// A first file long enough to be written in several chunks, then the entry
// that the changes aim at, and one of the same bytes as that one. A comment
// leaves room behind the end record.
Bytes Archive()
{
    return BuildRawZip(
        {Entry("a", Bytes(200000, 7)), Entry("./zz/b.cbin", {1, 2, 3}), Entry("c", {1, 2, 3})},
        {false, std::string(60, 'x')});
}

// Where the archive's central records begin, in order.
std::vector<size_t> Records(const Bytes& bytes)
{
    const unsigned char signature[] = {'P', 'K', 1, 2};
    std::vector<size_t> records;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), std::begin(signature),
                                                    std::end(signature))) != bytes.end();
         ++at)
    {
        records.push_back(static_cast<size_t>(at - bytes.begin()));
    }
    return records;
}

void Put(Bytes& bytes, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Where the local header of the entry whose central record is at `record`
// begins.
size_t LocalHeader(const Bytes& bytes, size_t record)
{
    size_t offset = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        offset |= size_t(bytes[record + 42 + i]) << (8 * i);
    }
    return offset;
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
    {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

TEST(CZipUnpack, AnArchiveThatChangesIsWrittenAsCheckedOrNotAtAll)
{
    wxLogNull quiet;
    const Bytes original = Archive();
    const std::vector<size_t> record = Records(original);
    ASSERT_EQ(record.size(), 3u);
    // The second entry's record: its sizes, name and local header's offset.
    const size_t b = record[1];
    const size_t end = original.size() - 60 - 22;
    using Names = std::vector<std::string>;
    // Every change is made while the first file is written; most also once
    // the directory was read, before the toolkit lists it for the checks.
    constexpr bool Both = true;
    constexpr bool WhileWriting = false;
    const struct
    {
        const char* what;
        std::function<void(Bytes&)> change;
        bool afterTheDirectoryIsRead;
        // What is written before the change is seen: the toolkit reads the
        // signature of each record with the one before.
        Names writtenBefore;
    } cases[] = {
        // Listed as "a/zz/b.cbi": only the stored name shows the root.
        {"a name that the checks never saw",
         [&](Bytes& bytes) { Put(bytes, b + 46, "/a/zz/b.cbi"); },
         Both,
         {"a"}},
        // Renamed where the toolkit reads the name twice, in the record and
        // in the local header, so that only the checked record shows it.
        {"another name that the checks never saw",
         [&](Bytes& bytes)
         {
             Put(bytes, b + 46, "./zz/X.cbin");
             Put(bytes, LocalHeader(bytes, b) + 30, "./zz/X.cbin");
         },
         Both,
         {"a"}},
        {"a name that leaves the target folder",
         [&](Bytes& bytes) { Put(bytes, b + 46, "../z/b.cbin"); },
         Both,
         {"a"}},
        // Listed under the same name, as a folder.
        {"a file that became a folder",
         [&](Bytes& bytes) { Put(bytes, b + 46, "/zz/b.cbin/"); },
         Both,
         {"a"}},
        {"the place of another entry of the same bytes",
         [&](Bytes& bytes) { std::copy_n(&original[record[2] + 42], 4, &bytes[b + 42]); },
         Both,
         {"a"}},
        {"another size", [&](Bytes& bytes) { Put32(bytes, b + 24, 2); }, WhileWriting, {"a"}},
        {"another stored size",
         [&](Bytes& bytes) { Put32(bytes, b + 20, 2); },
         WhileWriting,
         {"a"}},
        // The last record is read as the end of the directory.
        {"an entry fewer",
         [&](Bytes& bytes) { Put32(bytes, record[2], 0x06054B50); },
         Both,
         {"a", "zz"}},
        // The toolkit walks every record, past the count of the end record
        // that it read before.
        {"an entry more",
         [&](Bytes& bytes) { std::copy_n(&original[record[2]], 47, &bytes[end]); },
         WhileWriting,
         {"a", "c", "zz"}},
    };
    for (const auto& c : cases)
    {
        Bytes changed = original;
        c.change(changed);
        for (const bool whileWriting : {false, true})
        {
            if (!whileWriting && !c.afterTheDirectoryIsRead)
            {
                continue;
            }
            const std::string when = whileWriting ? " while writing" : " after reading";
            TempFolder temp;
            const wxString archive = temp / "bank.zip";
            WriteBytes(archive, original);
            // The same file, changed in place, as another process writes it.
            const auto change = [&] { WriteBytes(archive, changed); };
            ActWhileWriting progress(whileWriting ? change : std::function<void()>());
            const ScopedOverride<&CZip::OverrideDirectoryRead> afterReading(
                [&]
                {
                    if (!whileWriting)
                    {
                        change();
                    }
                });
            CZip zip(archive, &progress);
            EXPECT_EQ(UnzipInto(zip, temp / "work/target"), CZip::Failed) << c.what << when;
            EXPECT_EQ(zip.GetProblem(), CZip::Problem::Corrupt) << c.what << when;
            // Nothing outside the target folder, and in it only the files
            // written before the change was seen.
            EXPECT_EQ(FolderNames(temp.FsPath()), (Names{"bank.zip", "work"})) << c.what << when;
            EXPECT_EQ(FolderNames(temp.FsPath() / "work"), Names{"target"}) << c.what << when;
            EXPECT_EQ(FolderNames(temp.FsPath() / "work/target"),
                      whileWriting ? c.writtenBefore : Names())
                << c.what << when;
        }
    }
}
