#pragma once
// Symbol counts of LZ codes, and prices (in 1/16 bit) estimated from them,
// which the optimal parser minimises.

#include <array>
#include <cstdint>

#include "pack/lz_code.h"

namespace pack {

struct LzStatistics {
    // Fixed arrays: statistics are made and merged for every chunk and
    // block, and must cost no allocation.
    std::array<std::uint32_t, kMainSymbols> main{};
    std::array<std::uint32_t, kDistanceSymbols> distance{};
    std::array<std::uint32_t, kRecentLengthSymbols> recentLength{};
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
