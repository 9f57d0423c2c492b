// The writer's statistics prove which paths a given input takes: multimedia
// blocks for sound and pictures, mode and table switches inside one entry,
// table sets at entry ends, every kind of LZ code, and distances across the
// whole window. Each case is also read back.

#include <gtest/gtest.h>

#include <functional>

#include "pack/archive_writer.h"
#include "read_back.h"
#include "archive_inputs.h"
#include "test_corpus.h"

namespace {

using pack::ArchiveInput;
using pack::WriterOptions;
using pack::WriterStats;
using namespace writer_test;

WriterStats writeAndReadBack(std::vector<ArchiveInput> entries, int method, bool solid,
                             std::string& problem)
{
    pack::orderEntries(entries);
    WriterOptions options;
    options.method = method;
    options.solid = solid;
    WriterStats stats;
    const auto archive = pack::buildArchive(entries, options, stats);
    problem = readBackProblems(entries, archive, nullptr, solid);
    return stats;
}

struct PathCase {
    const char* name;
    int method;
    std::function<std::vector<ArchiveInput>()> make;
    std::function<void(const WriterStats&)> check;
};

const PathCase kPathCases[] = {
    {"stereo sound takes multimedia blocks", 5,
     [] { return std::vector<ArchiveInput>{file("tone.wav", pcmWave(40000, 2, 7))}; },
     [](const WriterStats& s) {
         EXPECT_GE(s.multimediaBlocks, 1u);
         EXPECT_GT(s.multimediaBytes, 150000u);
         EXPECT_EQ(s.lzBlocks, 0u);
     }},
    {"bitmap takes a multimedia block", 3,
     [] { return std::vector<ArchiveInput>{file("pic.bmp", bitmap24(200, 150, 3))}; },
     [](const WriterStats& s) {
         EXPECT_GE(s.multimediaBlocks, 1u);
         EXPECT_GT(s.multimediaBytes, 80000u);
     }},
    {"text uses every LZ code kind", 5,
     [] { return std::vector<ArchiveInput>{file("t.txt", englishLikeText(200000, 11))}; },
     [](const WriterStats& s) {
         EXPECT_EQ(s.multimediaBlocks, 0u);
         EXPECT_GT(s.literals, 0u);
         EXPECT_GT(s.longMatches, 0u);
         EXPECT_GT(s.shortMatches, 0u);
         for (int r = 0; r < 4; ++r)
             EXPECT_GT(s.recentMatches[r], 0u) << "recent slot " << r;
         EXPECT_GT(s.farMatches[1], 0u);
     }},
    {"long zero runs repeat the last match", 3,
     [] { return std::vector<ArchiveInput>{file("z.bin", repeated(100000, 0))}; },
     [](const WriterStats& s) { EXPECT_GT(s.repeatLast, 100u); }},
    {"one entry of text, sound, noise, text, picture switches mode and tables inside it", 5,
     [] {
         return std::vector<ArchiveInput>{
             file("mixed.bin",
                  concat({englishLikeText(80000, 5), pcmWave(40000, 2, 3), randomBytes(80000, 9),
                          englishLikeText(80000, 6), bitmap24(128, 128, 1)}))};
     },
     [](const WriterStats& s) {
         EXPECT_GE(s.modeSwitches, 3u);
         EXPECT_GE(s.midEntryTableSets, 3u);
         EXPECT_GE(s.lzBlocks, 2u);
         EXPECT_GE(s.multimediaBlocks, 2u);
     }},
    {"solid entries of different kinds change tables at entry ends", 4,
     [] {
         return std::vector<ArchiveInput>{
             file("a.txt", englishLikeText(30000, 1)), file("b.wav", pcmWave(20000, 1, 2)),
             file("c.bin", randomBytes(30000, 4)), file("d.txt", englishLikeText(30000, 1))};
     },
     [](const WriterStats& s) {
         EXPECT_GE(s.endOfEntryTableSets, 2u);
         EXPECT_GE(s.tableSets, 3u);
     }},
    {"a second copy of a file far back comes from matches across entries", 5,
     [] {
         const Bytes text = englishLikeText(20000, 3);
         return std::vector<ArchiveInput>{
             file("a.txt", text), file("b.bin", randomBytes(300000, 8)), file("c.txt", text)};
     },
     [](const WriterStats& s) { EXPECT_GT(s.farMatches[2], 0u); }},
};

TEST(WriterPaths, StatisticsShowThePathTaken)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const WriterStats stats = writeAndReadBack(c.make(), c.method, true, problem);
        EXPECT_EQ(problem, "");
        c.check(stats);
    }
}

// A file of repeated content compresses to little more than one copy: a
// parser that lost the long matches would double it.
TEST(WriterPaths, RepeatedContentCostsLittleMoreThanOnce)
{
    for (int method : {1, 3, 5}) {
        const Bytes text = englishLikeText(40000, 9);
        std::string problem;
        const WriterStats once = writeAndReadBack({file("a.txt", text)}, method, true, problem);
        EXPECT_EQ(problem, "");
        const WriterStats twice =
            writeAndReadBack({file("a.txt", text), file("b.txt", text)}, method, true, problem);
        EXPECT_EQ(problem, "");
        EXPECT_LT(twice.packedBytes, once.packedBytes + once.packedBytes / 20)
            << "method " << method;
    }
}

// Content that repeats with a period just under the window: the matches
// reach back nearly 1 MB, across the window's wrap, in one entry and when
// the second half is another entry.
TEST(WriterPaths, MatchesReachBackAcrossTheWindowWrap)
{
    const std::size_t period = 1040000;
    const Bytes data = longPeriodic(period + 300000, period, 21);
    for (int method : {1, 5}) {
        SCOPED_TRACE(method);
        std::string problem;
        WriterStats one = writeAndReadBack({file("big.bin", data)}, method, true, problem);
        EXPECT_EQ(problem, "");
        EXPECT_GE(one.maxDistance, period);
        EXPECT_LT(one.packedBytes, period + period / 50);

        const Bytes first(data.begin(), data.begin() + period),
            second(data.begin() + period, data.end());
        WriterStats two =
            writeAndReadBack({file("a.bin", first), file("b.bin", second)}, method, true, problem);
        EXPECT_EQ(problem, "");
        EXPECT_GE(two.maxDistance, period);
    }
}

// Entry sizes around the decoder's buffer size put entry ends and table
// sets next to the decoder's refills.
TEST(WriterPaths, EntriesEndingAroundTheInputBufferSizeComeBack)
{
    std::uint64_t atEnd = 0;
    for (std::size_t size = 7900; size < 8300; size += 3) {
        std::string problem;
        const WriterStats s = writeAndReadBack(
            {file("a.bin", randomBytes(size, static_cast<std::uint32_t>(size))),
             file("b.txt", englishLikeText(3000, 2)), file("c.bin", randomBytes(size / 2, 3))},
            1, true, problem);
        ASSERT_EQ(problem, "") << "size " << size;
        atEnd += s.endOfEntryTableSets;
    }
    EXPECT_GT(atEnd, 0u);
}

// With table sets after the last code switched off, every change between
// solid entries comes as a new-tables code first thing in the next entry.
TEST(WriterPaths, TableChangesAtTheStartOfSolidEntries)
{
    std::vector<ArchiveInput> entries{file("a.txt", englishLikeText(30000, 1)),
                                      file("b.wav", pcmWave(20000, 1, 2)),
                                      file("c.bin", randomBytes(30000, 4)),
                                      file("d.txt", englishLikeText(30000, 1)), file("e.txt", {})};
    pack::orderEntries(entries);
    for (int method : {1, 5}) {
        WriterOptions options;
        options.method = method;
        options.tablesAtEntryEnd = false;
        WriterStats stats;
        const auto archive = pack::buildArchive(entries, options, stats);
        EXPECT_EQ(readBackProblems(entries, archive, nullptr, true), "");
        EXPECT_GE(stats.entryStartTableSets, 2u);
        EXPECT_EQ(stats.endOfEntryTableSets, 0u);
    }
}

}  // namespace
