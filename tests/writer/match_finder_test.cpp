// The binary-tree match finder against a search of every earlier position,
// and a finder that starts late against one that has seen the whole stream:
// the second is what makes the archive independent of the thread count.
// Finders hand their head tables on to the next finder; what one finder
// leaves in them must not change what a later one finds.

#include <gtest/gtest.h>

#include <algorithm>

#include "format/lz_alphabet.h"
#include "pack/match_finder.h"
#include "pack/tree_match_finder.h"
#include "test_corpus.h"

namespace {

using namespace writer_test;
using pack::MatchCandidate;
using pack::MatchFinder;
using pack::TreeMatchFinder;

// Text with copies of its own pieces at many distances, zeros and noise.
Bytes repetitiveMix(std::size_t size, std::uint32_t seed)
{
    const Bytes text = englishLikeText(size, seed);
    Bytes out;
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (out.size() < size) {
        const std::uint32_t kind = next() % 4;
        const std::size_t length = 3 + next() % 300;
        if (kind == 0 && out.size() > length) {
            const std::size_t from = next() % (out.size() - length);
            out.insert(out.end(), out.begin() + from, out.begin() + from + length);
        } else if (kind == 1) {
            out.insert(out.end(), length / 8, 0);
        } else {
            const std::size_t from = next() % (text.size() - length);
            out.insert(out.end(), text.begin() + from, text.begin() + from + length);
        }
    }
    out.resize(size);
    return out;
}

std::uint32_t longestBruteForce(const Bytes& d, std::size_t pos, std::uint32_t maxLength)
{
    std::uint32_t best = 0;
    for (std::size_t c = 0; c < pos; ++c) {
        std::uint32_t n = 0;
        while (n < maxLength && d[c + n] == d[pos + n])
            ++n;
        best = std::max(best, n);
    }
    return best;
}

TEST(TreeMatchFinder, FindsTheLongestMatchAndOnlyRealOnes)
{
    const Bytes data = repetitiveMix(12000, 3);
    TreeMatchFinder finder(data.data(), data.size(), 260, 1u << 20);
    std::vector<MatchCandidate> found;
    for (std::size_t pos = 0; pos + 3 < data.size(); ++pos) {
        const auto maxLength =
            static_cast<std::uint32_t>(std::min<std::size_t>(260, data.size() - pos));
        finder.findAndInsert(pos, maxLength, found);
        std::uint32_t previous = 0;
        for (const MatchCandidate& m : found) {
            ASSERT_GT(m.length, previous) << pos;
            ASSERT_GE(m.length, 3u);
            ASSERT_LE(m.distance, pos);
            ASSERT_TRUE(std::equal(data.begin() + pos, data.begin() + pos + m.length,
                                   data.begin() + (pos - m.distance)))
                << "position " << pos << " distance " << m.distance;
            previous = m.length;
        }
        const std::uint32_t longest = longestBruteForce(data, pos, maxLength);
        ASSERT_EQ(found.empty() ? 0u : found.back().length, longest < 3 ? 0u : longest)
            << "position " << pos;
    }
}

// Finders that start at the window before `from` (fresh, or after serving
// an earlier range) find what the finder that saw everything finds, also
// where the walk's depth limit cuts its searches short.
TEST(TreeMatchFinder, AFinderStartedAWindowBackFindsWhatTheWholeStreamFinds)
{
    const std::size_t window = rar20::kWindowSize;
    const Bytes data = repetitiveMix(window + 400000, 5);
    const std::size_t from = window + 250000, to = from + 60000;
    for (std::uint32_t depth : {8u, 48u}) {
        SCOPED_TRACE(depth);
        TreeMatchFinder whole(data.data(), data.size(), 96, depth);
        TreeMatchFinder fresh(data.data(), data.size(), 96, depth);
        TreeMatchFinder reused(data.data(), data.size(), 96, depth);
        std::vector<MatchCandidate> a, b, c;
        for (std::size_t pos = 0; pos < 40000; ++pos)
            reused.findAndInsert(pos, 96, c);
        fresh.skipTo(from - window);
        reused.skipTo(from - window);
        whole.insertUpTo(from);
        std::size_t withMatches = 0;
        for (std::size_t pos = from; pos < to; ++pos) {
            whole.findAndInsert(pos, 200, a);
            fresh.findAndInsert(pos, 200, b);
            reused.findAndInsert(pos, 200, c);
            ASSERT_EQ(a.size(), b.size()) << pos;
            ASSERT_EQ(a.size(), c.size()) << pos;
            for (std::size_t k = 0; k < a.size(); ++k) {
                ASSERT_EQ(a[k].length, b[k].length) << pos;
                ASSERT_EQ(a[k].distance, b[k].distance) << pos;
                ASSERT_EQ(a[k].length, c[k].length) << pos;
                ASSERT_EQ(a[k].distance, c[k].distance) << pos;
            }
            withMatches += !a.empty();
            ASSERT_EQ(whole.shortDistance(pos + 1), fresh.shortDistance(pos + 1)) << pos;
        }
        EXPECT_GT(withMatches, (to - from) / 2);
    }
}

// Every match and short distance a finder gives over the whole of `data`.
struct Found {
    std::uint32_t position, length, distance;
    bool operator==(const Found& o) const
    {
        return position == o.position && length == o.length && distance == o.distance;
    }
};

std::vector<Found> treeFinds(const Bytes& data)
{
    TreeMatchFinder finder(data.data(), data.size(), 96, 16);
    std::vector<Found> all;
    std::vector<MatchCandidate> found;
    for (std::size_t pos = 0; pos < data.size(); ++pos) {
        all.push_back({static_cast<std::uint32_t>(pos), 2, finder.shortDistance(pos)});
        finder.findAndInsert(pos, 96, found);
        for (const MatchCandidate& m : found)
            all.push_back({static_cast<std::uint32_t>(pos), m.length, m.distance});
    }
    return all;
}

std::vector<Found> chainFinds(const Bytes& data)
{
    MatchFinder finder(data.data(), data.size(), 16);
    std::vector<Found> all;
    std::vector<MatchCandidate> found;
    for (std::size_t pos = 0; pos < data.size(); ++pos) {
        all.push_back({static_cast<std::uint32_t>(pos), 2, finder.shortDistance(pos)});
        finder.findMatches(pos, 96, 64, found);
        for (const MatchCandidate& m : found)
            all.push_back({static_cast<std::uint32_t>(pos), m.length, m.distance});
        finder.insertUpTo(pos + 1);
    }
    return all;
}

// What an earlier finder did with its stream before it ended.
struct EarlierUse {
    const char* name;
    std::size_t size;      // of its stream
    std::size_t skipTo;    // where it started
    std::size_t insertTo;  // where it stopped
    bool noise;            // every hash and most pairs once only
};

const EarlierUse kEarlierUses[] = {
    {"a small stream", 3000, 0, 3000, false},
    {"a small stream's start", 3000, 0, 1700, false},
    {"noise", 3000, 0, 3000, true},
    {"the start of noise", 3000, 0, 1701, true},
    {"a stream started late", 300000, 150000, 170000, false},
    {"a stream longer than a quarter of the hash table", 300000, 0, 300000, false},
};

// Whether the tables the next finder takes are all zero.
bool nextTablesAreZero()
{
    pack::HeadTables tables(nullptr, 0);
    const std::uint32_t* hash = tables.hashHeads();
    const std::uint32_t* pair = tables.pairHeads();
    return std::all_of(hash, hash + pack::HeadTables::kHashEntries,
                       [](std::uint32_t v) { return v == 0; }) &&
           std::all_of(pair, pair + pack::HeadTables::kPairEntries,
                       [](std::uint32_t v) { return v == 0; });
}

TEST(PooledHeadTables, WhatAnEarlierFinderLeftChangesNoLaterFind)
{
    const Bytes later = repetitiveMix(6000, 9);
    const std::vector<Found> treeAlone = treeFinds(later);
    const std::vector<Found> chainAlone = chainFinds(later);
    ASSERT_GT(treeAlone.size(), later.size() + later.size() / 4);
    ASSERT_GT(chainAlone.size(), later.size() + later.size() / 4);
    for (const EarlierUse& use : kEarlierUses) {
        SCOPED_TRACE(use.name);
        // Text: mostly the same as the later stream's, so are its hashes
        // and pairs. Noise: each position leaves heads no other clears.
        const Bytes earlier = use.noise ? randomBytes(use.size, 10) : repetitiveMix(use.size, 10);
        {
            TreeMatchFinder finder(earlier.data(), earlier.size(), 96, 16);
            finder.skipTo(use.skipTo);
            std::vector<MatchCandidate> found;
            for (std::size_t pos = use.skipTo; pos < use.insertTo; pos += 2) {
                finder.findAndInsert(pos, 96, found);
                finder.insertUpTo(std::min(pos + 2, use.insertTo));
            }
        }
        EXPECT_TRUE(nextTablesAreZero()) << "after a tree finder";
        EXPECT_TRUE(treeFinds(later) == treeAlone) << "tree finder after a tree finder";
        EXPECT_TRUE(chainFinds(later) == chainAlone) << "chain finder after a tree finder";
        {
            MatchFinder finder(earlier.data(), earlier.size(), 16);
            finder.skipTo(use.skipTo);
            finder.insertUpTo(use.insertTo);
        }
        EXPECT_TRUE(nextTablesAreZero()) << "after a chain finder";
        EXPECT_TRUE(treeFinds(later) == treeAlone) << "tree finder after a chain finder";
        EXPECT_TRUE(chainFinds(later) == chainAlone) << "chain finder after a chain finder";
    }
}

}  // namespace
