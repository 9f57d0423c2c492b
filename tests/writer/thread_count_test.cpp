// The archive must not depend on how many threads wrote it: chunks are
// planned apart, each parser starting a window before its first chunk, and
// the codes fixed in stream order afterwards. An input of several planning
// groups, with content that repeats across them, packed on one thread and
// on several, must give the same bytes, and read back.

#include <gtest/gtest.h>

#include <thread>

#include "pack/archive_writer.h"
#include "pack/chunk_runner.h"
#include "read_back.h"
#include "archive_inputs.h"
#include "test_corpus.h"

namespace {

using pack::ArchiveInput;
using namespace writer_test;

// About 2.3 MB: more than four planning groups, matches reaching back past
// a group's start, and sound and pictures for the multimedia trial.
std::vector<ArchiveInput> severalGroups()
{
    const Bytes text = englishLikeText(400000, 4);
    std::vector<ArchiveInput> entries{
        file("a.txt", text),
        file("b.wav", pcmWave(150000, 2, 5)),
        file("c.bin", randomBytes(300000, 6)),
        file("d.bmp", bitmap24(300, 200, 7)),
        file("e.txt", englishLikeText(500000, 8)),
        file("f.txt", text),  // a copy about 1 MB back
        file("g.bin", longPeriodic(300000, 70000, 9)),
    };
    pack::orderEntries(entries);
    return entries;
}

TEST(ThreadCount, TheArchiveIsTheSameForAnyNumberOfThreads)
{
    const std::vector<ArchiveInput> entries = severalGroups();
    for (int method : {1, 3, 5}) {
        SCOPED_TRACE(method);
        pack::WriterOptions options;
        options.method = method;
        options.threads = 1;
        pack::WriterStats oneStats;
        const auto one = pack::buildArchive(entries, options, oneStats);
        EXPECT_EQ(readBackProblems(entries, one, nullptr, true), "");
        for (unsigned threads : {2u, 5u}) {
            options.threads = threads;
            pack::WriterStats stats;
            const auto several = pack::buildArchive(entries, options, stats);
            EXPECT_TRUE(several == one) << threads << " threads";
        }
        // And from run to run.
        options.threads = 5;
        pack::WriterStats again;
        EXPECT_TRUE(pack::buildArchive(entries, options, again) == one);
    }
}

// The default count stops where the memory budget does; a count asked for
// is taken whatever it costs.
TEST(ThreadCount, TheDefaultCountStaysWithinTheMemoryBudget)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t budget = pack::kWorkerMemoryBudget;
    EXPECT_EQ(pack::workerCount(0, budget), 1u);
    EXPECT_EQ(pack::workerCount(0, 2 * budget), 1u);  // one at least
    EXPECT_EQ(pack::workerCount(0, budget / 2), std::min(cores, 2u));
    EXPECT_EQ(pack::workerCount(0, 1), cores);
    EXPECT_EQ(pack::workerCount(7, 2 * budget), 7u);
}

}  // namespace
