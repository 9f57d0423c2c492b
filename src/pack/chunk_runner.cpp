#include "pack/chunk_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace pack {

namespace {

// What a group's first insertions cost against its parse, a byte of each:
// a walk of the tree without the parse's passes (measured roughly: the
// walks are a third of -m5's time on one thread).
constexpr double kFillCost = 1.0 / 3;

// Group sizes for a range that starts at `begin` and is too short to give
// every worker kGroupBytes: each group's fill (the window before it, up to
// 1 MB) and parse together about the same, so that near the stream's start,
// where the fills are short, the first groups are the longest.
std::vector<std::size_t> balancedSizes(std::size_t begin, std::size_t span, std::size_t workers)
{
    const auto sizesFor = [&](double cost, std::vector<std::size_t>& sizes) {
        sizes.clear();
        std::size_t at = begin;
        for (std::size_t g = 0; g < workers; ++g) {
            const double fill = kFillCost * static_cast<double>(std::min(at, kStreamLookBehind));
            const std::size_t size = cost > fill ? static_cast<std::size_t>(cost - fill) : 0;
            sizes.push_back(size);
            at += size;
        }
        return at - begin;
    };
    std::vector<std::size_t> sizes;
    double low = 0, high = static_cast<double>(span) + kFillCost * kStreamLookBehind;
    for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2;
        (sizesFor(mid, sizes) >= span ? high : low) = mid;
    }
    sizesFor(high, sizes);
    return sizes;
}

// A group is what one worker takes at a time. A parser that starts a group
// away from where it stopped first fills its finder with the window before
// it (up to 1 MB of insertions), so groups are not much smaller than that;
// but a range too short to give every worker a group of kGroupBytes (a
// small archive, the last wave) is cut into one group a worker, sized by
// balancedSizes, so that the workers share it.
std::vector<std::size_t> groupStarts(const std::vector<ChunkRange>& chunks, std::size_t first,
                                     std::size_t last, std::size_t workers)
{
    const std::size_t begin = chunks[first].begin;
    const std::size_t span = chunks[last - 1].end - begin;
    std::vector<std::size_t> sizes;
    if (workers > 1 && span < workers * kGroupBytes)
        sizes = balancedSizes(begin, span, workers);
    std::vector<std::size_t> starts;
    std::size_t groupBegin = 0;
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t group = starts.size() - (starts.empty() ? 0 : 1);
        const std::size_t limit = group < sizes.size() ? std::max<std::size_t>(sizes[group], 1)
                                  : sizes.empty()      ? kGroupBytes
                                                       : ~std::size_t{0};
        if (k == first || chunks[k].end - groupBegin > limit) {
            starts.push_back(k);
            groupBegin = chunks[k].begin;
        }
    }
    starts.push_back(last);
    return starts;
}

}  // namespace

unsigned workerCount(unsigned requested, std::size_t bytesPerWorker)
{
    if (requested != 0)
        return requested;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t affordable =
        std::max<std::size_t>(1, kWorkerMemoryBudget / std::max<std::size_t>(1, bytesPerWorker));
    return static_cast<unsigned>(std::min<std::size_t>(cores, affordable));
}

void runChunks(const std::vector<ChunkRange>& chunks, std::size_t first, std::size_t last,
               std::vector<std::unique_ptr<LzParser>>& parsers,
               const std::function<std::unique_ptr<LzParser>()>& makeParser,
               const std::function<void(LzParser&, std::size_t)>& work,
               const ProgressCallback& progress)
{
    if (first >= last || parsers.empty())
        return;
    const std::vector<std::size_t> starts = groupStarts(chunks, first, last, parsers.size());
    const std::size_t groups = starts.size() - 1;
    const std::size_t workers = std::min<std::size_t>(parsers.size(), groups);

    if (workers <= 1) {
        if (!parsers[0])
            parsers[0] = makeParser();
        for (std::size_t k = first; k < last; ++k) {
            work(*parsers[0], k);
            if (progress)
                progress(chunks[k].end - chunks[first].begin);
        }
        return;
    }

    std::atomic<std::size_t> nextGroup{0};
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t running = workers;

    const auto worker = [&](std::size_t slot) {
        try {
            std::unique_ptr<LzParser>& parser = parsers[slot];
            for (;;) {
                const std::size_t g = nextGroup.fetch_add(1);
                if (g >= groups || failed)
                    break;
                if (!parser)
                    parser = makeParser();
                for (std::size_t k = starts[g]; k < starts[g + 1]; ++k) {
                    work(*parser, k);
                    bytesDone += chunks[k].end - chunks[k].begin;
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        wake.notify_one();
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t)
        pool.emplace_back(worker, t);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            wake.wait_for(lock, std::chrono::milliseconds(100));
            if (progress) {
                lock.unlock();
                progress(bytesDone);
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace pack
