#pragma once
// Symbol counts of LZ codes, and prices (in 1/16 bit) estimated from them,
// which the optimal parser minimises.

#include <cstdint>
#include <vector>

#include "pack/lz_code.h"

namespace pack {

struct LzStatistics {
    std::vector<std::uint32_t> main = std::vector<std::uint32_t>(kMainSymbols, 0);
    std::vector<std::uint32_t> distance = std::vector<std::uint32_t>(kDistanceSymbols, 0);
    std::vector<std::uint32_t> recentLength = std::vector<std::uint32_t>(kRecentLengthSymbols, 0);
    std::uint64_t extraBits = 0;

    void add(const LzCode& code);
    void add(const LzStatistics& other);
};

constexpr std::uint32_t kPriceScale = 16;

struct LzPrices {
    std::uint32_t main[kMainSymbols];
    std::uint32_t distance[kDistanceSymbols];
    std::uint32_t recentLength[kRecentLengthSymbols];

    // Flat prices when nothing is known yet.
    LzPrices();
    explicit LzPrices(const LzStatistics& stats);

    std::uint32_t literal(std::uint8_t value) const { return main[value]; }
    // Price of the code matchCode would choose.
    std::uint32_t match(const MatchHistory& history, std::uint32_t distance,
                        std::uint32_t length) const;
};

}  // namespace pack
