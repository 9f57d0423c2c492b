// Pieces of the optimal parse that take shortcuts for speed, each against
// the plain way it stands for: the slot lookups against the format's slot
// tables, and the nodes' arrivals several lengths at a time against the
// same arrivals made one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/lz_alphabet.h"
#include "pack/lz_symbols.h"
#include "pack/parse_nodes.h"

namespace {

// The slot whose range [base, base + 2^extra) holds `value`, by a walk of
// the format's tables.
template <std::size_t N>
std::uint32_t slotByWalk(const std::uint32_t (&base)[N], const std::uint8_t (&extra)[N],
                         std::uint32_t value)
{
    for (std::uint32_t s = 0; s < N; ++s)
        if (value >= base[s] && value - base[s] < (1u << extra[s]))
            return s;
    return N;
}

TEST(SlotLookups, AgreeWithTheFormatsTablesForEveryValue)
{
    std::uint32_t lengthBase[28], shortBase[8];
    for (std::uint32_t s = 0; s < 28; ++s)
        lengthBase[s] = rar20::kLengthBase[s];
    for (std::uint32_t s = 0; s < 8; ++s)
        shortBase[s] = rar20::kShortDistanceBase[s];
    for (std::uint32_t code = 0; code < 256; ++code)
        ASSERT_EQ(pack::lengthSlot(code), slotByWalk(lengthBase, rar20::kLengthExtraBits, code))
            << "length code " << code;
    for (std::uint32_t d = 1; d <= 256; ++d)
        ASSERT_EQ(pack::shortDistanceSlot(d),
                  slotByWalk(shortBase, rar20::kShortDistanceExtraBits, d - 1))
            << "short distance " << d;
    // Every distance: the lookup below 4096, the arithmetic above, and the
    // steps between them.
    for (std::uint32_t d = 1; d <= rar20::kMaxDistance; ++d)
        ASSERT_EQ(pack::distanceSlot(d),
                  slotByWalk(rar20::kDistanceBase, rar20::kDistanceExtraBits, d - 1))
            << "distance " << d;
}

std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

struct NodeState {
    std::vector<std::uint32_t> price, length, distance;
};

NodeState stateOf(const pack::ParseNodes& nodes, std::size_t last)
{
    NodeState s;
    for (std::size_t i = 0; i <= last; ++i) {
        s.price.push_back(nodes.price(i));
        s.length.push_back(nodes.length(i));
        s.distance.push_back(nodes.distance(i));
    }
    return s;
}

// Random runs from random nodes over random tables, with prices drawn from
// a narrow range so that ties are common (the first way in must stay), and
// runs of every length from one to past the lanes, ending at the last node.
TEST(ParseNodes, ARunArrivesAsItsLengthsOneByOne)
{
    constexpr std::size_t kLast = 600;
    pack::ParseNodes byRun, oneByOne;
    const pack::MatchHistory start;
    byRun.reset(kLast, start);
    oneByOne.reset(kLast, start);
    std::uint32_t state = 12345;
    std::vector<std::uint32_t> table(256 + pack::kLengthCodePadding);
    for (int round = 0; round < 4000; ++round) {
        for (std::uint32_t k = 0; k < 256; ++k)
            table[k] = nextRandom(state) % 40;
        const std::uint32_t tableLow = 2 + nextRandom(state) % 4;
        const std::uint32_t low = tableLow + nextRandom(state) % 20;
        const std::uint32_t high = low + nextRandom(state) % 14;
        const std::size_t from = nextRandom(state) % (kLast - high);
        const std::uint32_t fromPrice = nextRandom(state) % 60;
        const std::uint32_t base = nextRandom(state) % 10;
        const std::uint32_t distance = 1 + nextRandom(state) % rar20::kMaxDistance;
        byRun.arriveRun(from, fromPrice, distance, low, high, base, table.data(), tableLow);
        for (std::uint32_t l = low; l <= high; ++l)
            oneByOne.arrive(from + l, l, distance, fromPrice + base + table[l - tableLow]);
        if (round % 500 == 0) {
            const NodeState a = stateOf(byRun, kLast), b = stateOf(oneByOne, kLast);
            ASSERT_EQ(a.price, b.price) << "round " << round;
            ASSERT_EQ(a.length, b.length) << "round " << round;
            ASSERT_EQ(a.distance, b.distance) << "round " << round;
        }
    }
    const NodeState a = stateOf(byRun, kLast), b = stateOf(oneByOne, kLast);
    EXPECT_EQ(a.price, b.price);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.distance, b.distance);
    // The runs reached nodes and changed them more than once.
    std::size_t reached = 0;
    for (std::size_t i = 1; i <= kLast; ++i)
        reached += a.price[i] != pack::kUnreachedPrice;
    EXPECT_GT(reached, kLast / 2);
}

// A node's history is that of the node it is reached from, moved on by
// the match that reaches it; a literal leaves it as it was.
TEST(ParseNodes, SettledHistoriesFollowTheWaysIn)
{
    pack::ParseNodes nodes;
    nodes.reset(10, pack::MatchHistory{});
    nodes.arrive(1, 0, 0, 9);
    nodes.arrive(4, 3, 1000, 20);
    nodes.arrive(2, 0, 0, 18);
    nodes.arrive(3, 0, 0, 27);
    nodes.arrive(4, 3, 7, 20);  // a tie: the first way in stays
    nodes.arrive(5, 0, 0, 29);
    nodes.arrive(9, 5, 300000, 40);
    for (std::size_t i = 1; i <= 9; ++i) {
        if (nodes.price(i) == pack::kUnreachedPrice)
            nodes.arrive(i, 0, 0, nodes.price(i - 1) + 9);
        nodes.settle(i);
    }
    EXPECT_EQ(nodes.distance(4), 1000u);
    EXPECT_EQ(nodes.history(3).recent(0), 0u);
    EXPECT_EQ(nodes.history(4).recent(0), 1000u);
    EXPECT_EQ(nodes.history(4).lastLength, 3u);
    EXPECT_EQ(nodes.history(8).recent(0), 1000u);
    EXPECT_EQ(nodes.history(9).recent(0), 300000u);
    EXPECT_EQ(nodes.history(9).recent(1), 1000u);
    EXPECT_EQ(nodes.history(9).lastLength, 5u);
}

}  // namespace
