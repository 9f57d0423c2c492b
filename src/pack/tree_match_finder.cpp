#include "pack/tree_match_finder.h"

#include <algorithm>

#include "pack/common_prefix.h"
#include "pack/lz_symbols.h"

namespace pack {

namespace {
constexpr std::uint32_t kNone = 0;  // stored positions are position + 1
constexpr std::size_t kHeadLookAhead = 16;
constexpr std::size_t kFirstNodeLookAhead = 4;
using rar20::kWindowMask;
}  // namespace

TreeMatchFinder::TreeMatchFinder(const std::uint8_t* data, std::size_t size,
                                 std::uint32_t treeLength, std::uint32_t depth)
    : data_(data), size_(size), treeLength_(treeLength), depth_(depth), heads_(data, size),
      head_(heads_.hashHeads()),
      // A position's slot is its offset in the window, so a stream shorter
      // than the window needs slots for its own positions only.
      children_(2 * std::min(size, std::size_t{kWindowSize})), pairHead_(heads_.pairHeads())
{}

std::size_t TreeMatchFinder::tableBytes()
{
    return HeadTables::tableBytes() + sizeof(std::uint32_t) * 2 * std::size_t{kWindowSize};
}

void TreeMatchFinder::walk(std::size_t position, std::vector<MatchCandidate>* out)
{
    const std::size_t p = position;
    if (p + 1 < size_)
        pairHead_[pairAt(data_ + p)] = static_cast<std::uint32_t>(p + 1);
    if (p + 2 >= size_)
        return;
    // The tree tells matches apart up to treeLength_ or the stream's end,
    // never less for a chunk's end: its shape must not depend on where the
    // chunks fall.
    const std::uint32_t limit =
        static_cast<std::uint32_t>(std::min<std::size_t>(treeLength_, size_ - p));
    // The heads are read at random: fetched some positions ahead, the
    // walk finds its head in the cache.
    if (p + kHeadLookAhead + 2 < size_) {
        __builtin_prefetch(&head_[hash3(p + kHeadLookAhead)]);
        // And the first node of a walk a few positions on, whose head is
        // in the cache by now: a walk's first step lands anywhere in the
        // window.
        const std::uint32_t soon = head_[hash3(p + kFirstNodeLookAhead)];
        if (soon != kNone) {
            __builtin_prefetch(&children_[2 * ((soon - 1) & kWindowMask)]);
            __builtin_prefetch(data_ + (soon - 1));
        }
    }
    const std::uint32_t h = hash3(p);
    std::uint32_t candidate = head_[h];
    head_[h] = static_cast<std::uint32_t>(p + 1);

    std::uint32_t* smaller = &children_[2 * (p & kWindowMask)];  // where the next smaller goes
    std::uint32_t* larger = smaller + 1;
    std::uint32_t smallerLength = 0, largerLength = 0;
    std::uint32_t best = 2;
    const std::uint8_t* here = data_ + p;
    for (std::uint32_t visits = 0;; ++visits) {
        // A node a whole window back shares this node's slot: the tree
        // reaches one byte less far than the format.
        if (candidate == kNone || p - (candidate - 1) >= kWindowSize || visits == depth_) {
            *smaller = *larger = kNone;
            return;
        }
        const std::size_t c = candidate - 1;
        std::uint32_t* pair = &children_[2 * (c & kWindowMask)];
        const std::uint8_t* there = data_ + c;
        // The next node is one of the two children: both are fetched while
        // this one is compared, so that the walk waits on memory once a
        // step at most rather than twice.
        for (int side = 0; side < 2; ++side) {
            const std::uint32_t next = pair[side];
            if (next != kNone) {
                __builtin_prefetch(&children_[2 * ((next - 1) & kWindowMask)]);
                __builtin_prefetch(data_ + (next - 1) + std::min(smallerLength, largerLength));
            }
        }
        const std::uint32_t length =
            commonPrefix(there, here, std::min(smallerLength, largerLength), limit);
        if (length > best && out != nullptr) {
            best = length;
            out->push_back({length, static_cast<std::uint32_t>(p - c)});
        }
        if (length == limit) {
            // Equal as far as the tree looks: the new node takes its place.
            *smaller = pair[0];
            *larger = pair[1];
            return;
        }
        if (there[length] < here[length]) {
            *smaller = candidate;
            smaller = pair + 1;
            candidate = *smaller;
            smallerLength = length;
        } else {
            *larger = candidate;
            larger = pair;
            candidate = *larger;
            largerLength = length;
        }
    }
}

void TreeMatchFinder::insertUpTo(std::size_t position)
{
    if (inserted_ < position)
        heads_.noteWrites(inserted_, position);
    for (; inserted_ < position; ++inserted_)
        walk(inserted_, nullptr);
}

void TreeMatchFinder::findAndInsert(std::size_t position, std::uint32_t maxLength,
                                    std::vector<MatchCandidate>& out)
{
    out.clear();
    insertUpTo(position);
    heads_.noteWrites(position, position + 1);
    walk(position, &out);
    inserted_ = position + 1;
    // Cut to this search's limit; a match the tree saw at its full length
    // may go on further.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        MatchCandidate m = out[k];
        if (m.length >= treeLength_)
            m.length = matchLengthAt(data_, position, m.distance, maxLength);
        m.length = std::min(m.length, maxLength);
        if (m.length < 3 || (kept > 0 && m.length <= out[kept - 1].length))
            continue;
        out[kept++] = m;
    }
    out.resize(kept);
}

std::uint32_t TreeMatchFinder::shortDistance(std::size_t position) const
{
    if (position + 1 >= size_)
        return 0;
    const std::uint32_t last =
        pairHead_[static_cast<std::uint32_t>(data_[position]) << 8 | data_[position + 1]];
    if (last == kNone || last - 1 >= position)
        return 0;
    const std::size_t distance = position - (last - 1);
    return distance <= 256 ? static_cast<std::uint32_t>(distance) : 0;
}

}  // namespace pack
