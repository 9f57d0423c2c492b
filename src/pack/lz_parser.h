#pragma once
// Turns a range of the stream into LZ codes. Three ways, by level: greedy
// (take the best match at each position), lazy (defer a match by one byte
// when the next position has a better one), and optimal (the cheapest path
// through all literals and matches under symbol prices, found forward with
// the match history carried along each path).

#include <cstdint>
#include <vector>

#include "pack/lz_code.h"
#include "pack/match_finder.h"
#include "pack/symbol_prices.h"

namespace pack {

struct ParserSettings {
    std::uint32_t chainDepth = 32;
    std::uint32_t niceLength = 64;
    bool lazy = false;
    bool optimal = false;
    int optimalPasses = 2;

    static ParserSettings forLevel(int level);
};

class LzParser {
public:
    LzParser(const std::uint8_t* data, std::size_t size, const ParserSettings& settings);

    // Codes for [begin, end). No match passes `end`. `history` comes in as
    // the decoder will have it at `begin` and goes out as it will be after.
    // `prices` guide the optimal parser (ignored by the others).
    std::vector<LzCode> parse(std::size_t begin, std::size_t end, MatchHistory& history,
                              const LzPrices& prices);

private:
    struct Choice {
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
        int score = 0;
    };
    Choice bestAt(std::size_t position, std::size_t end, const MatchHistory& history);
    std::vector<LzCode> parseGreedy(std::size_t begin, std::size_t end, MatchHistory& history);
    std::vector<LzCode> parseOptimal(std::size_t begin, std::size_t end, MatchHistory& history,
                                     const LzPrices& prices);

    const std::uint8_t* data_;
    std::size_t size_;
    ParserSettings settings_;
    MatchFinder finder_;
    std::vector<MatchCandidate> scratch_;
};

}  // namespace pack
