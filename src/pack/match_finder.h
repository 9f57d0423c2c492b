#pragma once
// Hash chains over the whole solid stream, reaching back at most the 1 MB
// window. Positions are absolute offsets into the stream; every position is
// inserted once, in order, whether a match is searched there or not.

#include <cstdint>
#include <memory>
#include <vector>

namespace pack {

struct MatchCandidate {
    std::uint32_t length;
    std::uint32_t distance;
};

// A finder's heads: the newest position + 1 per three-byte hash and per
// two-byte pair, zero for none. They are the same size for any stream, so a
// small stream would spend most of its time zeroing and faulting them in:
// finished tables go back to a pool, zeroed again only where their finder
// wrote, for the next finder to take as they are.
class HeadTables {
public:
    static constexpr std::uint32_t kHashBits = 17;
    static constexpr std::size_t kHashEntries = std::size_t{1} << kHashBits;
    static constexpr std::size_t kPairEntries = 65536;
    static std::size_t tableBytes();

    // Zeroed tables, from the pool when it has some, for the stream `data`
    // of `size` bytes.
    HeadTables(const std::uint8_t* data, std::size_t size);
    ~HeadTables();
    HeadTables(const HeadTables&) = delete;
    HeadTables& operator=(const HeadTables&) = delete;

    std::uint32_t* hashHeads() { return block_->hash; }
    std::uint32_t* pairHeads() { return block_->pair; }

    // Must precede writing the heads of the positions [from, to): only
    // their hashes and pairs are zeroed again.
    void noteWrites(std::size_t from, std::size_t to)
    {
        if (from < first_)
            first_ = from;
        if (to > last_)
            last_ = to;
    }

    struct Block {
        std::uint32_t hash[kHashEntries];
        std::uint32_t pair[kPairEntries];
    };

private:
    std::unique_ptr<Block> block_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t first_ = SIZE_MAX;
    std::size_t last_ = 0;
};

// The hash both finders file three bytes under.
inline std::uint32_t hash3At(const std::uint8_t* p)
{
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HeadTables::kHashBits);
}
inline std::uint32_t pairAt(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

class MatchFinder {
public:
    MatchFinder(const std::uint8_t* data, std::size_t size, std::uint32_t chainDepth);
    // What one finder's tables take.
    static std::size_t tableBytes();

    // Inserts every position below `position` not inserted yet.
    void insertUpTo(std::size_t position);
    // Leaves the positions below `position` out, when none is inserted past
    // it yet: a finder that starts within the stream needs only the window
    // before its first search.
    void skipTo(std::size_t position)
    {
        if (inserted_ < position)
            inserted_ = position;
    }

    // Matches at `position` (which must not be inserted yet), of length 3 or
    // more and at most `maxLength`, each longer than the one before, nearest
    // first. The search stops early at `niceLength`.
    void findMatches(std::size_t position, std::uint32_t maxLength, std::uint32_t niceLength,
                     std::vector<MatchCandidate>& out) const;

    // The nearest earlier occurrence of the two bytes at `position` within
    // 256 bytes, or 0.
    std::uint32_t shortDistance(std::size_t position) const;

    std::uint32_t matchLength(std::size_t position, std::uint32_t distance,
                              std::uint32_t maxLength) const;

private:
    std::uint32_t hash3(std::size_t position) const { return hash3At(data_ + position); }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t chainDepth_;
    std::size_t inserted_ = 0;
    HeadTables heads_;
    std::uint32_t* head_;               // hash -> position + 1
    std::vector<std::uint32_t> chain_;  // position & window mask -> previous position + 1
    std::uint32_t* pairHead_;           // two bytes -> position + 1
};

}  // namespace pack
