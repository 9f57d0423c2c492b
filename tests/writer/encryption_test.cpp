// Encrypted archives: every file entry carries the encryption flag and whole
// cipher blocks, comes back with the right password, and fails by its CRC
// with a wrong one or none. Both sides use the same cipher code, so this
// holds whatever the cipher's fixed tables are.

#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/archive_source.h"
#include "archive/extract.h"
#include "archive/solid_walk.h"
#include "pack/archive_writer.h"
#include "read_back.h"
#include "test_corpus.h"

namespace {

using pack::ArchiveInput;
using pack::WriterOptions;
using pack::WriterStats;
using namespace writer_test;

std::vector<ArchiveInput> sampleEntries()
{
    std::vector<ArchiveInput> entries(5);
    entries[0].name = "Docs";
    entries[0].directory = true;
    entries[1].name = "Docs\\readme.txt";
    entries[1].data = englishLikeText(20000, 4);
    entries[2].name = "empty.txt";
    entries[3].name = "sound.wav";
    entries[3].data = pcmWave(8000, 1, 5);
    entries[4].name = "odd.bin";
    entries[4].data = randomBytes(1237, 6);  // not a whole number of blocks
    pack::orderEntries(entries);
    return entries;
}

struct Mode {
    int method;
    bool solid;
};

const Mode kModes[] = {{0, true}, {0, false}, {1, true}, {3, false}, {5, true}, {5, false}};

TEST(Encryption, RoundTripWithThePassword)
{
    const auto entries = sampleEntries();
    for (const char* password : {"secret", "a", "seventeen chars!!", "with space and \xE9"}) {
        for (const Mode& m : kModes) {
            WriterOptions options;
            options.method = m.method;
            options.solid = m.solid;
            options.password = password;
            WriterStats stats;
            const auto archive = pack::buildArchive(entries, options, stats);
            EXPECT_EQ(readBackProblems(entries, archive, password, m.solid), "")
                << "password '" << password << "' method " << m.method << (m.solid ? " solid" : "");
            EXPECT_EQ(stats.encryptedEntries, 4u);
        }
    }
}

class CountBadData : public EntryVisitor {
public:
    EntryChoice choose(const WalkedEntry&) override { return EntryChoice::Extract; }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t*,
                 std::uint32_t size) override
    {
        if (status == EntryStatus::BadData)
            ++badData;
        else if (status == EntryStatus::Ok && !entry.isDirectory() && entry.header.unpSize == 0 &&
                 size == 0)
            ++emptyOk;
        else if (status != EntryStatus::Ok && !entry.isDirectory())
            ++otherFailures;
        return true;
    }
    int badData = 0;
    int emptyOk = 0;
    int otherFailures = 0;
};

TEST(Encryption, WrongOrMissingPasswordFailsByCrc)
{
    const auto entries = sampleEntries();
    for (const Mode& m : kModes) {
        WriterOptions options;
        options.method = m.method;
        options.solid = m.solid;
        options.password = "right one";
        WriterStats stats;
        auto archive = pack::buildArchive(entries, options, stats);
        ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
        for (const char* wrong : {"right onf", "", static_cast<const char*>(nullptr)}) {
            for (const ArchiveInput& e : entries) {
                if (e.directory || e.data.empty())
                    continue;
                std::uint8_t* out = nullptr;
                std::uint32_t size = 123;
                EXPECT_EQ(extractEntry(&out, &size, e.name.c_str(), source, wrong), 0) << e.name;
                EXPECT_EQ(out, nullptr);
                EXPECT_EQ(size, 0u);
                std::free(out);
            }
            CountBadData visitor;
            EXPECT_EQ(walkArchive(source, wrong, visitor), WalkResult::Completed);
            // The three files with data fail by their CRC; a broken solid
            // stream may not report the later ones as anything else.
            EXPECT_EQ(visitor.badData, 3) << "method " << m.method;
            EXPECT_EQ(visitor.otherFailures, 0);
            EXPECT_EQ(visitor.emptyOk, 1);
        }
    }
}

}  // namespace
