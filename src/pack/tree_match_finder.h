#pragma once
// Binary-tree match finder for the optimal parse: per three-byte hash, the
// positions of the last 1 MB as a tree ordered by the bytes that follow
// them, the newest at the root. Finding the matches at a position walks the
// path where that position belongs and re-roots the tree there, so each
// step of the walk either finds a longer match or narrows the range; a hash
// chain visits every earlier occurrence instead.
//
// The tree is a search tree by content and a heap by age (every node is
// newer than those below it). A walk meets nodes from the newest down, so
// what it finds and changes among the nodes of one window depends only on
// those nodes: a finder that starts 1 MB before its first search finds the
// same matches as one that has seen the whole stream.

#include <cstdint>
#include <vector>

#include "pack/common_prefix.h"
#include "pack/match_finder.h"
#include "pack/zeroed_table.h"

namespace pack {

class TreeMatchFinder {
public:
    // `treeLength`: the longest match the tree tells apart (longer ones are
    // found at this length and extended by hand); `depth`: the most nodes
    // one walk visits.
    // What one finder's tables take.
    static std::size_t tableBytes();
    TreeMatchFinder(const std::uint8_t* data, std::size_t size, std::uint32_t treeLength,
                    std::uint32_t depth);

    // As MatchFinder: positions below `position` are left out when nothing
    // past it is inserted yet.
    void skipTo(std::size_t position)
    {
        if (inserted_ < position)
            inserted_ = position;
    }
    // Inserts every position below `position` not inserted yet.
    void insertUpTo(std::size_t position);

    // Inserts `position` (the next one due) and gives its matches of length
    // 3 or more, each longer than the one before, at most `maxLength`.
    void findAndInsert(std::size_t position, std::uint32_t maxLength,
                       std::vector<MatchCandidate>& out);

    // The nearest earlier occurrence of the two bytes at `position` within
    // 256 bytes, or 0 (positions inserted so far).
    std::uint32_t shortDistance(std::size_t position) const;

private:
    void walk(std::size_t position, std::vector<MatchCandidate>* out);
    std::uint32_t hash3(std::size_t position) const { return hash3At(data_ + position); }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t treeLength_;
    std::uint32_t depth_;
    std::size_t inserted_ = 0;
    HeadTables heads_;
    std::uint32_t* head_;      // hash -> position + 1
    ZeroedTable children_;     // 2 per window slot: smaller, larger; position + 1
    std::uint32_t* pairHead_;  // two bytes -> position + 1
};

// Bytes that agree at `position` and `distance` back, up to `maxLength`.
// Inline: the optimal parse asks it for every recent distance at every node
// of every pass.
inline std::uint32_t matchLengthAt(const std::uint8_t* data, std::size_t position,
                                   std::uint32_t distance, std::uint32_t maxLength)
{
    if (distance == 0 || distance > position)
        return 0;
    const std::uint8_t* a = data + position;
    return commonPrefix(a, a - distance, 0, maxLength);
}

}  // namespace pack
