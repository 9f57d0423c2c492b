#include "pack/chunk_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace pack {

namespace {

// What a group's first insertions cost against its parse, a byte of each:
// a walk of the tree without the parse's passes. Set by the wall clock at
// -m5 on four workers rather than derived (the walks are about a third of
// -m5's time on one thread, but the part a group fills over costs less on
// the sample product than its own): a quarter against a third, the sample
// product 0.28 s to 0.26 s and the benchmark corpus 0.81 s to 0.79 s at
// the fastest of 11 and 5 interleaved runs; a fifth, 0.27 s and 0.78 s.
constexpr double kFillCost = 0.25;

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
// but once what is left of the stream is too short to give every worker a
// group of kGroupBytes (a small archive, the stream's end), the rest is cut
// into one group a worker, sized by balancedSizes, so that the workers
// share it.
class GroupCutter {
public:
    GroupCutter(ChunkCutter& chunks, std::size_t total, std::size_t workers)
        : chunks_(chunks), total_(total), workers_(workers)
    {}

    bool done() const { return chunks_.done(); }

    PlannedGroup next()
    {
        PlannedGroup group;
        const std::size_t begin = chunks_.next().begin;
        if (!balancing_ && workers_ > 1 && total_ - begin < workers_ * kGroupBytes) {
            balanced_ = balancedSizes(begin, total_ - begin, workers_);
            balancing_ = true;
        }
        std::size_t limit = kGroupBytes;
        if (balancing_) {
            // Groups end at a chunk's end, at or before their size: the
            // last worker's group takes what the others left, where a crumb
            // of a group after it would cost some worker a whole window of
            // insertions again (about a third of the parse of 1 MB).
            limit = next_ + 1 < balanced_.size() ? std::max<std::size_t>(balanced_[next_], 1)
                                                 : ~std::size_t{0};
            ++next_;
        }
        do {
            group.chunks.push_back(chunks_.next());
            chunks_.advance();
        } while (!chunks_.done() && chunks_.next().end - begin <= limit);
        group.plans.resize(group.chunks.size());
        return group;
    }

private:
    ChunkCutter& chunks_;
    std::size_t total_;
    std::size_t workers_;
    bool balancing_ = false;
    std::vector<std::size_t> balanced_;
    std::size_t next_ = 0;
};

std::size_t spanOf(const PlannedGroup& g) { return g.chunks.back().end - g.chunks.front().begin; }

// The groups handed out and not yet consumed, and the workers that plan
// them. Its destructor stops the workers (after the chunk each is on) and
// waits for them, so that nothing outlives a run that ends by an exception.
class PlanQueue {
public:
    PlanQueue(std::vector<std::unique_ptr<LzParser>>& parsers, std::size_t workers,
              const std::function<std::unique_ptr<LzParser>()>& makeParser, const ChunkSteps& steps)
        : parsers_(parsers), makeParser_(makeParser), steps_(steps)
    {
        pool_.reserve(workers);
        for (std::size_t t = 0; t < workers; ++t)
            pool_.emplace_back([this, t] { work(t); });
    }

    ~PlanQueue()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        more_.notify_all();
        finished_.notify_all();
        for (std::thread& t : pool_)
            t.join();
    }

    void handOut(PlannedGroup group)
    {
        auto slot = std::make_unique<Slot>();
        slot->group = std::move(group);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slots_.push_back(std::move(slot));
        }
        more_.notify_one();
    }

    bool empty() const { return slots_.empty(); }

    // The oldest group once planned; between waits of about 0.1 s,
    // onWait() (the progress).
    PlannedGroup takeOldest(const std::function<void()>& onWait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (failure_)
                std::rethrow_exception(failure_);
            if (slots_.front()->done)
                break;
            done_.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            onWait();
            lock.lock();
        }
        PlannedGroup group = std::move(slots_.front()->group);
        slots_.pop_front();
        --taken_;
        return group;
    }

    std::uint64_t bytesPlanned() const { return planned_; }

private:
    struct Slot {
        PlannedGroup group;
        bool done = false;
        std::size_t unfinished = 0;  // chunks of it handed to other workers, not finished
    };
    // A gathered chunk handed to an idle worker to finish.
    struct Handoff {
        Slot* slot;
        std::size_t chunk;
        std::unique_ptr<ChunkWork> work;
    };

    void finishHandoff(Handoff h)
    {
        try {
            h.slot->group.plans[h.chunk] = steps_.finish(*h.work);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        h.work.reset();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --h.slot->unfinished;
            planned_ += h.slot->group.chunks[h.chunk].end - h.slot->group.chunks[h.chunk].begin;
        }
        finished_.notify_all();
        done_.notify_one();
    }

    // Chunk k of the slot's group, gathered: handed to a worker that waits
    // for work when one does and none is handed to it yet, else finished
    // here.
    void finishOrHand(Slot& slot, std::size_t k, std::unique_ptr<ChunkWork> work)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (handoffs_.size() < idle_) {
                ++slot.unfinished;
                handoffs_.push_back({&slot, k, std::move(work)});
                more_.notify_one();
                return;
            }
        }
        slot.group.plans[k] = steps_.finish(*work);
        planned_ += slot.group.chunks[k].end - slot.group.chunks[k].begin;
    }

    void work(std::size_t t)
    {
        try {
            for (;;) {
                Slot* slot = nullptr;
                Handoff handoff{nullptr, 0, nullptr};
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ++idle_;
                    more_.wait(lock, [this] {
                        return stop_ || !handoffs_.empty() || taken_ < slots_.size();
                    });
                    --idle_;
                    if (stop_)
                        return;
                    // Another worker's chunk first: the stream's order
                    // waits on it.
                    if (!handoffs_.empty()) {
                        handoff = std::move(handoffs_.front());
                        handoffs_.pop_front();
                    } else {
                        slot = slots_[taken_++].get();
                    }
                }
                if (handoff.slot != nullptr) {
                    finishHandoff(std::move(handoff));
                    continue;
                }
                std::unique_ptr<LzParser>& parser = parsers_[t];
                if (!parser)
                    parser = makeParser_();
                PlannedGroup& g = slot->group;
                for (std::size_t k = 0; k < g.chunks.size(); ++k) {
                    if (stop_)
                        return;
                    finishOrHand(*slot, k, steps_.gather(*parser, g.chunks[k]));
                }
                // The chunks handed on: finished by the workers that took
                // them, or here when none has yet.
                for (;;) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    if (stop_)
                        return;
                    if (slot->unfinished == 0) {
                        slot->done = true;
                        break;
                    }
                    if (!handoffs_.empty()) {
                        Handoff h = std::move(handoffs_.front());
                        handoffs_.pop_front();
                        lock.unlock();
                        finishHandoff(std::move(h));
                        continue;
                    }
                    finished_.wait(lock);
                }
                done_.notify_one();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            done_.notify_one();
        }
    }

    std::vector<std::unique_ptr<LzParser>>& parsers_;
    const std::function<std::unique_ptr<LzParser>()>& makeParser_;
    const ChunkSteps& steps_;
    std::mutex mutex_;
    std::condition_variable more_;      // a group or a chunk handed out, or stop
    std::condition_variable done_;      // a group planned, or a failure
    std::condition_variable finished_;  // a handed-out chunk finished, or stop
    // Slots are pointed to while planned: each has its own allocation, and
    // only the consumed front one is removed.
    std::deque<std::unique_ptr<Slot>> slots_;
    std::size_t taken_ = 0;  // slots_ taken by workers, from the front
    std::deque<Handoff> handoffs_;
    std::size_t idle_ = 0;  // workers waiting for something to take
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::atomic<std::uint64_t> planned_{0};
    std::vector<std::thread> pool_;
};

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

void planStream(ChunkCutter& cutter, std::size_t total, std::size_t aheadBytes,
                std::vector<std::unique_ptr<LzParser>>& parsers,
                const std::function<std::unique_ptr<LzParser>()>& makeParser,
                const ChunkSteps& steps, const std::function<void(std::size_t end)>& prepare,
                const std::function<void(PlannedGroup&)>& consume, const ProgressCallback& progress)
{
    if (parsers.empty() || cutter.done())
        return;
    GroupCutter groups(cutter, total, parsers.size());

    if (parsers.size() == 1) {
        std::uint64_t planned = 0;
        if (!parsers[0])
            parsers[0] = makeParser();
        while (!groups.done()) {
            PlannedGroup g = groups.next();
            prepare(g.chunks.back().end);
            for (std::size_t k = 0; k < g.chunks.size(); ++k) {
                g.plans[k] = steps.finish(*steps.gather(*parsers[0], g.chunks[k]));
                planned += g.chunks[k].end - g.chunks[k].begin;
                if (progress)
                    progress(planned);
            }
            consume(g);
        }
        return;
    }

    PlanQueue queue(parsers, parsers.size(), makeParser, steps);
    const auto reportProgress = [&] {
        if (progress)
            progress(queue.bytesPlanned());
    };
    std::size_t ahead = 0;  // bytes of the groups handed out, not consumed
    PlannedGroup pending;   // cut, waiting for room ahead
    bool havePending = false;
    for (;;) {
        for (;;) {
            if (!havePending && !groups.done()) {
                pending = groups.next();
                havePending = true;
            }
            if (!havePending || (ahead != 0 && ahead + spanOf(pending) > aheadBytes))
                break;
            prepare(pending.chunks.back().end);
            ahead += spanOf(pending);
            queue.handOut(std::move(pending));
            havePending = false;
        }
        if (queue.empty())
            break;
        PlannedGroup g = queue.takeOldest(reportProgress);
        ahead -= spanOf(g);
        consume(g);
        reportProgress();
    }
}

}  // namespace pack
