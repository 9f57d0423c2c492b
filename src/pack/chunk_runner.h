#pragma once
// Plans the chunks of a stream on worker threads. Each worker takes groups
// of neighbouring chunks, in stream order within its own share, with a
// parser (and so a match finder) of its own. Because a chunk's plan depends
// on the data alone, the plans, and so the archive, are the same for any
// number of threads and any order in which the groups are taken.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pack/lz_parser.h"
#include "pack/stream_encoder.h"

namespace pack {

struct ChunkRange {
    std::size_t entry = 0;
    std::size_t begin = 0;  // stream offsets
    std::size_t end = 0;
};

// Threads for a request of `requested`; 0: one per processor core, but no
// more than kWorkerMemoryBudget pays for at `bytesPerWorker` each (at
// least one). A count asked for is taken as it is, whatever it costs.
unsigned workerCount(unsigned requested, std::size_t bytesPerWorker);

// What the workers of the default count may take together: their match
// finders and the plans they have in hand. The rest of a run does not
// depend on the workers: the window, a wave and a block of the stream, and
// the codes of the segments waiting for their block (up to 12 bytes a code
// over a block of kMaxBlockBytes), about 65 MB on 168 MB of documentation at
// -m1. The budget keeps such a run below 96 MB: four workers for the hash
// chains (levels 1 to 4), two for the tree (level 5).
constexpr std::size_t kWorkerMemoryBudget = 28u << 20;

// Calls work(parser, k) once for every chunk k from `first` to before
// `last`, on up to `workers` threads, worker t with parsers[t] (made by
// makeParser when missing). Call after call, with ascending ranges, each
// parser sees its chunks in ascending order. `progress` hears the bytes of
// the range done so far, from the calling thread only. An exception from a
// worker comes out here once all have stopped.
void runChunks(const std::vector<ChunkRange>& chunks, std::size_t first, std::size_t last,
               std::vector<std::unique_ptr<LzParser>>& parsers,
               const std::function<std::unique_ptr<LzParser>()>& makeParser,
               const std::function<void(LzParser&, std::size_t)>& work,
               const ProgressCallback& progress);

// Bytes of the stream that one worker takes at a time.
constexpr std::size_t kGroupBytes = 512 * 1024;

// What a worker holds beside its match finder: the plans of the chunks of
// a group or two that it has in hand (measured: about 2 MB on text).
constexpr std::size_t kWorkerPlanBytes = 2u << 20;

}  // namespace pack
