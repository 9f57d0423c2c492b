// The planning pipeline hands each group's plans on in stream order however
// the workers finish, keeps what is handed out and not yet consumed within
// its bound, and brings a failure on any thread out to the caller.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "pack/chunk_runner.h"

namespace {

// Twelve entries of 1 MB in 64 KB chunks: groups of kGroupBytes, more of
// them than the workers, and the last few shared out by cost.
const std::vector<std::uint32_t> kEntrySizes(12, 1u << 20);
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kAheadBytes = 3 * pack::kGroupBytes;
const std::vector<std::uint8_t> kTinyStream(64);

struct PipelineRun {
    std::size_t consumedUpTo = 0;  // end of the last chunk consumed
    std::size_t preparedUpTo = 0;  // end of the last group handed out
    std::size_t mostAhead = 0;     // handed out, not consumed, at worst
    std::string problem;

    void note(const std::string& what)
    {
        if (problem.find(what) == std::string::npos)
            problem += what + "; ";
    }
};

struct RangeWork : pack::ChunkWork {
    pack::ChunkRange range;
};

void planAll(unsigned workers, PipelineRun& run,
             const std::function<pack::Segment(const pack::ChunkRange&)>& plan,
             const std::function<void(const pack::PlannedGroup&)>& onConsume = {})
{
    std::size_t total = 0;
    for (std::uint32_t s : kEntrySizes)
        total += s;
    pack::ChunkCutter cutter(kEntrySizes, kChunkSize);
    std::vector<std::unique_ptr<pack::LzParser>> parsers(workers);
    const pack::ParserSettings settings = pack::ParserSettings::forLevel(1);
    pack::planStream(
        cutter, total, kAheadBytes, parsers,
        [&] {
            return std::make_unique<pack::LzParser>(kTinyStream.data(), kTinyStream.size(),
                                                    settings);
        },
        // Planned in the second step, which any worker may take.
        pack::ChunkSteps{
            [](pack::LzParser&, const pack::ChunkRange& r) -> std::unique_ptr<pack::ChunkWork> {
                auto work = std::make_unique<RangeWork>();
                work->range = r;
                return work;
            },
            [&](pack::ChunkWork& w) { return plan(static_cast<RangeWork&>(w).range); }},
        [&](std::size_t end) {
            if (end <= run.preparedUpTo)
                run.note("a group handed out twice or out of order");
            run.preparedUpTo = end;
            run.mostAhead = std::max(run.mostAhead, end - run.consumedUpTo);
        },
        [&](pack::PlannedGroup& g) {
            for (std::size_t k = 0; k < g.chunks.size(); ++k) {
                if (g.chunks[k].begin != run.consumedUpTo)
                    run.note("a chunk consumed out of order");
                if (g.plans[k].begin != g.chunks[k].begin || g.plans[k].end != g.chunks[k].end)
                    run.note("a plan handed on with another chunk");
                run.consumedUpTo = g.chunks[k].end;
            }
            if (onConsume)
                onConsume(g);
        },
        {});
}

pack::Segment rangeOf(const pack::ChunkRange& r)
{
    pack::Segment s;
    s.entry = r.entry;
    s.begin = r.begin;
    s.end = r.end;
    return s;
}

TEST(PlanStream, HandsPlansOnInStreamOrderWithinTheBoundAhead)
{
    for (unsigned workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(workers);
        PipelineRun run;
        // Early chunks of every other megabyte are slow, so later groups
        // are done first.
        planAll(workers, run, [](const pack::ChunkRange& r) {
            if ((r.begin >> 20) % 2 == 0 && (r.begin & 0xFFFFF) < 2 * kChunkSize)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return rangeOf(r);
        });
        EXPECT_EQ(run.problem, "");
        EXPECT_EQ(run.consumedUpTo, std::size_t{12} << 20);
        EXPECT_LE(run.mostAhead, kAheadBytes);
    }
}

// Once what is left is too short to give every worker a whole group, it is
// shared out in one group a worker: a group after those would cost its
// worker a whole window of insertions for a few chunks.
TEST(PlanStream, TheStreamsLastStretchIsSharedInOneGroupAWorker)
{
    const std::size_t total = std::size_t{12} << 20;
    for (unsigned workers : {2u, 3u, 4u}) {
        SCOPED_TRACE(workers);
        PipelineRun run;
        std::size_t lastStretchGroups = 0;
        planAll(workers, run, rangeOf, [&](const pack::PlannedGroup& g) {
            if (total - g.chunks.front().begin < workers * pack::kGroupBytes)
                ++lastStretchGroups;
        });
        EXPECT_EQ(run.problem, "");
        EXPECT_EQ(run.consumedUpTo, total);
        EXPECT_GE(lastStretchGroups, 1u);
        EXPECT_LE(lastStretchGroups, workers);
    }
}

TEST(PlanStream, AFailureOnAnyThreadComesOutToTheCaller)
{
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        PipelineRun planning;
        EXPECT_THROW(planAll(workers, planning,
                             [](const pack::ChunkRange& r) {
                                 if (r.begin == (std::size_t{5} << 20) + kChunkSize)
                                     throw std::runtime_error("plan");
                                 return rangeOf(r);
                             }),
                     std::runtime_error);
        EXPECT_LT(planning.consumedUpTo, std::size_t{6} << 20);

        PipelineRun consuming;
        EXPECT_THROW(planAll(workers, consuming, rangeOf,
                             [](const pack::PlannedGroup& g) {
                                 if (g.chunks.back().end >= (std::size_t{3} << 20))
                                     throw std::runtime_error("consume");
                             }),
                     std::runtime_error);
        EXPECT_LT(consuming.consumedUpTo, std::size_t{5} << 20);
    }
}

}  // namespace
