// Round trips: every archive the writer makes must come back byte for byte
// through extractEntry and through the one-pass walk, with each method,
// solid and not.

#include <gtest/gtest.h>

#include <functional>

#include "pack/archive_writer.h"
#include "read_back.h"
#include "test_corpus.h"

namespace {

using pack::ArchiveInput;
using pack::WriterOptions;
using pack::WriterStats;
using namespace writer_test;

// The time is a fixed value rather than the clock, so the same input describes the same entry on
// every run.
ArchiveInput file(std::string name, Bytes data)
{
    ArchiveInput e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.dosTime = 0x5A2C6000;
    return e;
}

ArchiveInput folder(std::string name)
{
    ArchiveInput e;
    e.name = std::move(name);
    e.directory = true;
    return e;
}

// The input is held as a function, so the table stores no file data: bytes are made when a test
// calls make, and each call returns a fresh vector the test may reorder or move from.
struct Case {
    const char* name;
    std::function<std::vector<ArchiveInput>()> make;
};

// Sizes wrap at 700: note 18 has 20 + 666 = 686 bytes, note 19 has 20 + 3 = 23. The notes share
// seven seeds, and text from one seed starts the same, so note 0 (20 bytes) is the beginning of
// note 7 (279 bytes).
std::vector<ArchiveInput> manySmallFiles()
{
    std::vector<ArchiveInput> out{folder("Docs"), folder("Docs\\Old")};
    for (int i = 0; i < 60; ++i) {
        Bytes b = englishLikeText(static_cast<std::size_t>(20 + (i * 37) % 700),
                                  static_cast<std::uint32_t>(i % 7));
        out.push_back(file("Docs\\note" + std::to_string(i) + ".txt", b));
    }
    return out;
}

const Case kCases[] = {
    {"empty_file", [] { return std::vector<ArchiveInput>{file("empty.dat", {})}; }},
    {"one_byte", [] { return std::vector<ArchiveInput>{file("one.dat", {0x41})}; }},
    {"empty_folder_and_files",
     [] {
         return std::vector<ArchiveInput>{
             folder("Empty"),   folder("Data"),
             file("a.txt", {}), file("Data\\b.txt", englishLikeText(300, 1)),
             file("c.txt", {}), file("d.txt", {'x', 'y'})};
     }},
    {"all_zeros", [] { return std::vector<ArchiveInput>{file("zeros.bin", repeated(200000, 0))}; }},
    {"random", [] { return std::vector<ArchiveInput>{file("noise.bin", randomBytes(70000, 3))}; }},
    {"text",
     [] { return std::vector<ArchiveInput>{file("readme.txt", englishLikeText(150000, 2))}; }},
    {"many_small_files", manySmallFiles},
    {"audio_stereo",
     [] { return std::vector<ArchiveInput>{file("tone.wav", pcmWave(30000, 2, 1))}; }},
    {"audio_mono",
     [] { return std::vector<ArchiveInput>{file("voice.wav", pcmWave(40000, 1, 2))}; }},
    {"bitmap", [] { return std::vector<ArchiveInput>{file("logo.bmp", bitmap24(160, 120, 4))}; }},
    {"mixed_in_one_file",
     [] {
         // The kind of data changes inside one entry, with no entry end to mark it: the sound
         // begins at offset 70000, the noise at 230044.
         return std::vector<ArchiveInput>{
             file("mixed.bin",
                  concat({englishLikeText(70000, 5), pcmWave(40000, 2, 3), randomBytes(70000, 9),
                          englishLikeText(70000, 6), bitmap24(128, 128, 1)}))};
     }},
    {"mixed_files",
     [] {
         // The last file is byte for byte the first, so a solid stream holds a repeat across
         // entries.
         return std::vector<ArchiveInput>{
             file("a.txt", englishLikeText(40000, 1)), file("b.wav", pcmWave(20000, 2, 2)),
             file("c.bin", randomBytes(30000, 4)), file("d.bmp", bitmap24(96, 64, 2)),
             file("e.txt", englishLikeText(40000, 1))};
     }},
};

struct Mode {
    int method;
    bool solid;
};

class RoundTrip : public ::testing::TestWithParam<Mode> {};

TEST_P(RoundTrip, EveryCaseComesBackExactly)
{
    const Mode mode = GetParam();
    for (const Case& c : kCases) {
        std::vector<ArchiveInput> entries = c.make();
        // The order is settled before building, because the same ordered vector is then used both
        // to write the archive and to check it.
        pack::orderEntries(entries);
        WriterOptions options;
        options.method = mode.method;
        options.solid = mode.solid;
        WriterStats stats;
        const auto archive = pack::buildArchive(entries, options, stats);
        // An empty string means no problem; otherwise gtest prints the text with the case name.
        // EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(readBackProblems(entries, archive, nullptr, mode.solid), "") << c.name;
    }
}

TEST_P(RoundTrip, AllCasesInOneArchive)
{
    const Mode mode = GetParam();
    std::vector<ArchiveInput> entries;
    int n = 0;
    for (const Case& c : kCases) {
        for (ArchiveInput& e : c.make()) {
            // Cases reuse names such as a.txt, so the case name becomes a folder:
            // mixed_files\a.txt and empty_folder_and_files\a.txt stay apart in one archive.
            e.name = std::string(c.name) + "\\" + e.name;
            entries.push_back(std::move(e));
        }
        entries.push_back(folder(c.name));
        ++n;
    }
    pack::orderEntries(entries);
    WriterOptions options;
    options.method = mode.method;
    options.solid = mode.solid;
    WriterStats stats;
    const auto archive = pack::buildArchive(entries, options, stats);
    EXPECT_EQ(readBackProblems(entries, archive, nullptr, mode.solid), "");
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip,
                         ::testing::Values(Mode{0, true}, Mode{0, false}, Mode{1, true},
                                           Mode{1, false}, Mode{2, true}, Mode{3, true},
                                           Mode{3, false}, Mode{4, true}, Mode{5, true},
                                           Mode{5, false}),
                         [](const ::testing::TestParamInfo<Mode>& param) {
                             // gtest wants unique test names of letters, digits and underscores,
                             // so Mode{3, false} becomes m3_separate.
                             return "m" + std::to_string(param.param.method) +
                                    (param.param.solid ? "_solid" : "_separate");
                         });

}  // namespace
