// The binary-tree match finder against a search of every earlier position,
// and a finder that starts late against one that has seen the whole stream:
// the second is what makes the archive independent of the thread count.

#include <gtest/gtest.h>

#include <algorithm>

#include "format/lz_alphabet.h"
#include "pack/tree_match_finder.h"
#include "test_corpus.h"

namespace {

using namespace writer_test;
using pack::MatchCandidate;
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

}  // namespace
