#pragma once
// The nodes of one pass of the optimal parse: node i stands for the first
// i bytes of the chunk, reached at its cheapest price so far by a literal
// or a match. Kept as two arrays (the price, and the way in: length and
// distance in one word), so that the lengths of one match, which reach neighbouring nodes, are tried several
// at a time: each of them reaches a node of its own, so the order among
// them does not matter, and across distances the order of the calls is
// kept (on a tie the first way in stays).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/lz_code.h"
#include "pack/symbol_prices.h"

namespace pack {

// Above any price a chunk's parse reaches, and below 2^31, so that prices
// compare alike as signed and unsigned numbers (SSE2 compares signed ones).
constexpr std::uint32_t kUnreachedPrice = 0x7FFFFFFFu;

class ParseNodes {
public:
    // Nodes 0 to `last`, node 0 reached at no cost with `start`, the rest
    // unreached.
    void reset(std::size_t last, const MatchHistory& start)
    {
        const std::size_t size = last + 1 + kLanes - 1;
        price_.assign(size, kUnreachedPrice);
        way_.assign(size, 0);
        histories_.resize(last + 1);
        price_[0] = 0;
        histories_[0] = start;
    }

    std::uint32_t price(std::size_t i) const { return price_[i]; }
    std::uint32_t length(std::size_t i) const { return way_[i] & kLengthMask; }
    std::uint32_t distance(std::size_t i) const { return way_[i] >> kLengthBits; }
    const MatchHistory& history(std::size_t i) const { return histories_[i]; }

    // Node i's match history, once every way into it is known (every node
    // before it has been left): the history of the node it is reached from,
    // moved on by the match that reaches it.
    void settle(std::size_t i)
    {
        const std::uint32_t len = length(i);
        if (len == 0) {
            histories_[i] = histories_[i - 1];
        } else {
            histories_[i] = histories_[i - len];
            histories_[i].record(distance(i), len);
        }
    }

    // Reached at `price` over `length` bytes (0: a literal) at `distance`,
    // when that is cheaper than every way before.
    void arrive(std::size_t to, std::uint32_t length, std::uint32_t distance, std::uint32_t price)
    {
        if (price < price_[to]) {
            price_[to] = price;
            way_[to] = distance << kLengthBits | length;
        }
    }

    // From node `from` at `fromPrice` over `distance`, every length in
    // [low, high]: length l reaches node from + l at fromPrice + base +
    // table[l - tableLow]. Every l must be a length the table prices.
    void arriveRun(std::size_t from, std::uint32_t fromPrice, std::uint32_t distance,
                   std::uint32_t low, std::uint32_t high, std::uint32_t base,
                   const std::uint32_t* table, std::uint32_t tableLow)
    {
        const Lanes adds = Lanes{} + static_cast<std::int32_t>(fromPrice + base);
        const Lanes distances = Lanes{} + static_cast<std::int32_t>(distance << kLengthBits);
        const Lanes last = Lanes{} + static_cast<std::int32_t>(high);
        Lanes lengths = Lanes{0, 1, 2, 3} + static_cast<std::int32_t>(low);
        // The last group's lanes past `high` offer nothing: the arrays and
        // the tables (LzPrices' padding) have room for them.
        for (std::uint32_t l = low; l <= high; l += kLanes) {
            const std::size_t to = from + l;
            const Lanes offered = load(table + (l - tableLow)) + adds;
            const Lanes held = load(price_.data() + to);
            const Lanes better = (offered < held) & (lengths <= last);
            store(price_.data() + to, better ? offered : held);
            store(way_.data() + to, better ? (distances | lengths) : load(way_.data() + to));
            lengths += kLanes;
        }
    }

private:
    // Lengths up to kMaxMatchLength (260) in 9 bits, distances up to
    // kMaxDistance (2^20) in the 23 above.
    static constexpr std::uint32_t kLengthBits = 9;
    static constexpr std::uint32_t kLengthMask = (1u << kLengthBits) - 1;
    static_assert(kMaxMatchLength <= kLengthMask && kMaxDistance < (1u << (32 - kLengthBits)));
    static constexpr std::uint32_t kLanes = 4;
    static_assert(kLanes - 1 <= kLengthCodePadding, "a run reads this far past its table");
    using Lanes = std::int32_t __attribute__((vector_size(16)));
    static Lanes load(const std::uint32_t* p)
    {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(std::uint32_t* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }

    std::vector<std::uint32_t> price_;
    std::vector<std::uint32_t> way_;  // distance << kLengthBits | length
    std::vector<MatchHistory> histories_;
};

}  // namespace pack
