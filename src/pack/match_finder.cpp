/*
 * Finds earlier occurrences of the bytes at a position by walking a chain of positions that share
 * a three-byte hash, newest first, and looks up two-byte matches in a separate table. Insertion
 * fills the heads and the chain and the searches only read them, so a caller inserts up to a
 * position, not past it, before searching there. Entries hold position + 1, which leaves zero to
 * mean empty. The heads are borrowed from a pool shared by all finders and must go back to it
 * zeroed.
 */
#include "pack/match_finder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "pack/common_prefix.h"
#include "pack/lz_symbols.h"

namespace pack {

namespace {
constexpr std::uint32_t kWindowMask = kWindowSize - 1;

// Finished tables, zeroed: as many as finders ran at once (a writer runs
// one per thread), up to a bound past which they are freed. Reserved in
// full, so that handing tables back never allocates.
constexpr std::size_t kPooledBlocks = 16;
// Held only while a block is taken or handed back; allocating and zeroing happen outside it.
std::mutex poolMutex;
std::vector<std::unique_ptr<HeadTables::Block>>& pool()
{
    static std::vector<std::unique_ptr<HeadTables::Block>> blocks = [] {
        std::vector<std::unique_ptr<HeadTables::Block>> v;
        v.reserve(kPooledBlocks);
        return v;
    }();
    return blocks;
}

}  // namespace

std::size_t HeadTables::tableBytes() { return sizeof(Block); }

HeadTables::HeadTables(const std::uint8_t* data, std::size_t size) : data_(data), size_(size)
{
    {
        const std::lock_guard<std::mutex> lock(poolMutex);
        if (!pool().empty()) {
            block_ = std::move(pool().back());
            pool().pop_back();
        }
    }
    if (!block_)
        block_ = std::make_unique<Block>();  // value-initialised: zero
}

HeadTables::~HeadTables()
{
    // Insertion may be asked to go past the end of the stream, but no heads are written there.
    // With nothing inserted, first_ is still SIZE_MAX and the clearing is skipped.
    const std::size_t last = std::min(last_, size_);
    if (first_ < last) {
        // Past a quarter of a table's entries, zeroing it all is cheaper
        // than hashing the positions again.
        if (last - first_ > kHashEntries / 4) {
            std::memset(block_->hash, 0, sizeof block_->hash);
            std::memset(block_->pair, 0, sizeof block_->pair);
        } else {
            // Finds the written entries by hashing the same bytes again, so the stream must still
            // be there, unchanged, when the finder is destroyed. The bounds match those in
            // insertUpTo.
            for (std::size_t p = first_; p < last; ++p) {
                if (p + 1 < size_)
                    block_->pair[pairAt(data_ + p)] = 0;
                if (p + 2 < size_)
                    block_->hash[hash3At(data_ + p)] = 0;
            }
        }
    }
    const std::lock_guard<std::mutex> lock(poolMutex);
    if (pool().size() < kPooledBlocks)
        pool().push_back(std::move(block_));
}

MatchFinder::MatchFinder(const std::uint8_t* data, std::size_t size, std::uint32_t chainDepth)
    : data_(data), size_(size), chainDepth_(chainDepth), heads_(data, size),
      head_(heads_.hashHeads()),
      // A position's slot is its offset in the window, so a stream shorter
      // than the window needs slots for its own positions only.
      chain_(std::min(size, std::size_t{kWindowSize}), 0), pairHead_(heads_.pairHeads())
{}

std::size_t MatchFinder::tableBytes()
{
    return HeadTables::tableBytes() + sizeof(std::uint32_t) * kWindowSize;
}

void MatchFinder::insertUpTo(std::size_t position)
{
    if (inserted_ < position)
        heads_.noteWrites(inserted_, position);
    for (; inserted_ < position; ++inserted_) {
        const std::size_t p = inserted_;
        if (p + 1 < size_)
            pairHead_[pairAt(data_ + p)] = static_cast<std::uint32_t>(p + 1);
        if (p + 2 < size_) {
            const std::uint32_t h = hash3(p);
            // The old head is saved as this position's link before being replaced: if 5 and 9
            // share a hash, inserting 9 stores 6 in its slot and 10 in the head.
            chain_[p & kWindowMask] = head_[h];
            head_[h] = static_cast<std::uint32_t>(p + 1);
        }
    }
}

std::uint32_t MatchFinder::matchLength(std::size_t position, std::uint32_t distance,
                                       std::uint32_t maxLength) const
{
    if (distance == 0 || distance > position)
        return 0;
    const std::uint8_t* a = data_ + position;
    return commonPrefix(a, a - distance, 0, maxLength);
}

void MatchFinder::findMatches(std::size_t position, std::uint32_t maxLength,
                              std::uint32_t niceLength, std::vector<MatchCandidate>& out) const
{
    out.clear();
    if (maxLength < 3 || position + 2 >= size_)
        return;
    std::uint32_t best = 2;
    std::uint32_t candidate = head_[hash3(position)];
    const std::uint8_t* here = data_ + position;
    for (std::uint32_t depth = 0; candidate != 0 && depth < chainDepth_; ++depth) {
        const std::size_t c = candidate - 1;
        const std::size_t distance = position - c;
        // Links lead to ever older positions, so the rest would be farther still.
        if (distance > kMaxDistance)
            break;
        const std::uint8_t* there = data_ + c;
        // A longer match must also agree at offset `best`, so this one byte rejects most
        // candidates before the full comparison.
        if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
            const std::uint32_t n = commonPrefix(there, here, 2, maxLength);
            if (n > best) {
                best = n;
                out.push_back({n, static_cast<std::uint32_t>(distance)});
                if (n >= niceLength || n >= maxLength)
                    break;
            }
        }
        // A slot is reused one window later, so a link that does not lead strictly backwards is
        // stale and ends the walk.
        const std::uint32_t next = chain_[c & kWindowMask];
        if (next == 0 || next - 1 >= c)
            break;
        candidate = next;
    }
}

std::uint32_t MatchFinder::shortDistance(std::size_t position) const
{
    if (position + 1 >= size_)
        return 0;
    const std::uint32_t last =
        pairHead_[static_cast<std::uint32_t>(data_[position]) << 8 | data_[position + 1]];
    if (last == 0)
        return 0;
    // At position 300, an entry of 101 means position 100 and gives 200; an entry of 41 gives 260,
    // too far, so 0.
    const std::size_t distance = position - (last - 1);
    return distance <= 256 ? static_cast<std::uint32_t>(distance) : 0;
}

}  // namespace pack
