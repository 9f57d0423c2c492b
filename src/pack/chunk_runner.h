#pragma once
// Plans the chunks of a stream on worker threads and hands the plans on in
// stream order. Each worker takes a group of neighbouring chunks at a time,
// in stream order within its own share, with a parser (and so a match
// finder) of its own, and goes on to the next group due as soon as it is
// done. Because a chunk's plan depends on the data alone, the plans, and so
// the archive, are the same for any number of threads and any order in
// which the groups are taken.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pack/chunk_cutter.h"
#include "pack/lz_parser.h"
#include "pack/stream_encoder.h"
#include "pack/stream_plan.h"

namespace pack {

// Threads for a request of `requested`; 0: one per processor core, but no
// more than kWorkerMemoryBudget pays for at `bytesPerWorker` each (at
// least one). A count asked for is taken as it is, whatever it costs.
unsigned workerCount(unsigned requested, std::size_t bytesPerWorker);

// What the workers of the default count may take together: their match
// finders and the plans they have in hand. The rest of a run does not
// depend on the workers or on the input's length, and is bounded by
// construction (kelpack a, a solid archive, methods 1 to 5):
//
//   stream bytes held: the window, the open block, the groups
//     handed out and not yet written (1 MB, kMaxBlockBytes of 4 MB,
//     and planAheadBytes: 8 MB for four workers, 10 MB for the five
//     of the hash chains)                                         15 MB
//   what the segments of the block and of those groups wait in: a parse
//     at most a byte a stream byte (CompactPath), or residuals,
//     one a byte                                                  14 MB
//   the packed entry being written (handed on in 64 KB pieces)
//     and the archive's output buffer (1 MB, 2 MB of capacity)    2.2 MB
//   the program, its libraries, statistics and table sets         about 3 MB
//
// about 34 MB in all (a little less at level 5, whose four workers plan
// 8 MB ahead), plus what each entry's name and sizes take: with the
// budget, 86 MB at most. Four workers for the tree at level 5 (8.75 MB of
// tables and kWorkerPlanBytes each), five for the hash chains below (4.8 MB
// of tables each). A count asked for (-mtN) adds a worker's share, and
// past four workers a group ahead with its store (4 MB), for each worker more.
constexpr std::size_t kWorkerMemoryBudget = 52u << 20;

// Bytes of the stream that one worker takes at a time (a range too short to
// give every worker that much is shared out by cost, see chunk_runner.cpp).
// A group away from the worker's last one costs it up to 1 MB of insertions
// first: on the 16 copies of the corpus at -m5, four workers, 1 MB groups
// took 68.7 s of CPU (20.8 s) down to 56.9 s (17.3 s) against 512 KB, and
// 2 MB groups (with blocks of at most 4 MB, which pays for the memory) about
// a tenth less again.
constexpr std::size_t kGroupBytes = 2 * 1024 * 1024;

// At least this much of the stream is planned ahead of what is written,
// more with more workers (a group each).
constexpr std::size_t kMinAheadBytes = 4 * 1024 * 1024;
constexpr std::size_t planAheadBytes(std::size_t workers)
{
    return workers * kGroupBytes > kMinAheadBytes ? workers * kGroupBytes : kMinAheadBytes;
}

// What a worker holds beside its match finder, at most: the transient
// state of one chunk's parse. For the optimal parse of a chunk of 14 KB
// with an entry's last crumb (17.9 KB at most): its nodes (36 bytes a
// byte, 0.65 MB), the candidates (at most 16 a position of 8 bytes,
// 2.3 MB, and 12 bytes a position), the paths and codes of a pass
// (0.65 MB); less for the lazy parse of 32 KB (8 bytes of path and 12 of
// codes a byte, 0.8 MB with its crumb). A worker hands a gathered chunk
// only to one that waits with nothing in hand, which then holds that
// chunk's parse in place of one of its own: still one chunk a worker. The
// plans of the chunks it has done are counted with the groups ahead.
constexpr std::size_t kWorkerPlanBytes = 4u << 20;

// A group of neighbouring chunks and, once planned, their plans.
struct PlannedGroup {
    std::vector<ChunkRange> chunks;
    std::vector<Segment> plans;
};

// What a chunk's plan needs once its match finder's part is done: its
// match candidates, say. The planner's own kind, made by gather and taken
// by finish.
struct ChunkWork {
    virtual ~ChunkWork() = default;
};

// A chunk's plan in two steps: gather(parser, chunk) on the worker whose
// parser it is, in that parser's stream order, and finish(work) on any
// worker. A worker that has nothing left to take finishes chunks that
// others have gathered, so that no worker idles while the last groups are
// planned; it takes one at a time, in the room of a plan of its own.
struct ChunkSteps {
    std::function<std::unique_ptr<ChunkWork>(LzParser&, const ChunkRange&)> gather;
    std::function<Segment(ChunkWork&)> finish;
};

// Plans every chunk that `cutter` gives, steps.gather and steps.finish on up to
// parsers.size() threads (worker t gathers with parsers[t], made by
// makeParser when missing), and calls consume(group) for each group on the calling thread,
// in stream order, as soon as it and every group before it are planned.
// Workers run ahead of the group being consumed by at most `aheadBytes` of
// the stream in groups handed out and not yet consumed (one group at
// least), so that waiting plans stay bounded while no worker waits for the
// slowest of a batch; before a group is handed out, prepare(end) runs on
// the calling thread with the end of its last chunk. `progress` hears the
// bytes planned so far, from the calling thread only. An exception from a
// worker or from consume comes out here once every worker has stopped.
void planStream(ChunkCutter& cutter, std::size_t total, std::size_t aheadBytes,
                std::vector<std::unique_ptr<LzParser>>& parsers,
                const std::function<std::unique_ptr<LzParser>()>& makeParser,
                const ChunkSteps& steps, const std::function<void(std::size_t end)>& prepare,
                const std::function<void(PlannedGroup&)>& consume,
                const ProgressCallback& progress);

}  // namespace pack
