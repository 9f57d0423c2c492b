#pragma once
// Hash chains over the whole solid stream, reaching back at most the 1 MB
// window. Positions are absolute offsets into the stream; every position is
// inserted once, in order, whether a match is searched there or not.

#include <cstdint>
#include <vector>

namespace pack {

struct MatchCandidate {
    std::uint32_t length;
    std::uint32_t distance;
};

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
    std::uint32_t hash3(std::size_t position) const;

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t chainDepth_;
    std::size_t inserted_ = 0;
    std::vector<std::uint32_t> head_;      // hash -> position + 1
    std::vector<std::uint32_t> chain_;     // position & window mask -> previous position + 1
    std::vector<std::uint32_t> pairHead_;  // two bytes -> position + 1
};

}  // namespace pack
