#pragma once
// Turns a range of the stream into LZ codes. Two ways, by level: lazy (take
// the best match at each position, but defer it by one byte when the next
// position has a better one) over hash chains, and optimal (the cheapest
// path through all literals and matches under symbol prices, found forward
// with the match history carried along each path) over a binary tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "pack/lz_code.h"
#include "pack/lz_path.h"
#include "pack/match_finder.h"
#include "pack/symbol_prices.h"
#include "pack/tree_match_finder.h"

namespace pack {

struct ParserSettings {
    std::uint32_t chainDepth = 32;
    std::uint32_t niceLength = 64;
    // The lazy parser defers a match when the next position's saves more
    // than this, in eighths of a bit (see lz_parser.cpp).
    int lazyMargin = 24;
    // The lazy parser prices a literal at the order-0 entropy of the bytes
    // it parses, kept within [literalFloor, 7 bits], in eighths of a bit
    // (see lz_parser.cpp).
    int literalFloor = 52;
    bool optimal = false;
    int optimalPasses = 2;

    static ParserSettings forLevel(int level);
};

struct PositionMatches {
    std::uint32_t first = 0;  // into the flat candidate list
    std::uint16_t count = 0;
    bool expand = true;
    std::uint32_t shortDistance = 0;
};

// Every position's match candidates, in one flat list. They depend on the
// data alone, so they are gathered once and serve every pass.
struct Candidates {
    std::vector<PositionMatches> at;
    std::vector<MatchCandidate> flat;
};

// A range of the stream as far as its match finder takes it: for the
// optimal parse its candidates, for the lazy one its whole parse.
struct GatheredRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    Candidates candidates;
    LzPath path;
};

class LzParser {
public:
    LzParser(const std::uint8_t* data, std::size_t size, const ParserSettings& settings);
    // What a parser with these settings holds: its match finder's tables.
    static std::size_t tableBytes(const ParserSettings& settings);

    // The parse of [begin, end), from an empty match history, so that it
    // depends on the data alone (see lz_path.h). No match passes `end`.
    // Ranges come in stream order; the match finder gives the same matches
    // whether it has seen the stream from its start or only the window
    // before `begin`, so any split of the ranges among parsers gives the
    // same paths.
    LzPath parse(std::size_t begin, std::size_t end) { return finish(gather(begin, end)); }

    // parse() in two steps: what needs this parser's match finder, in
    // stream order as parse() takes ranges, and the rest, which needs
    // only the data and the settings and may run on any thread.
    GatheredRange gather(std::size_t begin, std::size_t end);
    static LzPath finish(const std::uint8_t* data, const ParserSettings& settings,
                         GatheredRange range);
    LzPath finish(GatheredRange range) const { return finish(data_, settings_, std::move(range)); }

private:
    struct Choice {
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
        int score = 0;
    };
    Choice bestAt(std::size_t position, std::size_t end, const MatchHistory& history,
                  int literalEighths);
    LzPath parseLazy(std::size_t begin, std::size_t end);

    const std::uint8_t* data_;
    ParserSettings settings_;
    // Hash chains for the lazy parser, a binary tree for the
    // optimal one.
    std::unique_ptr<MatchFinder> finder_;
    std::unique_ptr<TreeMatchFinder> tree_;
    std::vector<MatchCandidate> scratch_;
};

}  // namespace pack
