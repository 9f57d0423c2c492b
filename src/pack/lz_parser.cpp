#include "pack/lz_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "pack/parse_nodes.h"

namespace pack {

ParserSettings ParserSettings::forLevel(int level)
{
    ParserSettings s;
    switch (level) {
    // Lazy from the first level: on the sample product a lazy parse over
    // chains of 12 packs 5.0 % smaller than a greedy one over chains of 4
    // (3.3 % on the benchmark corpus) for about an eighth more CPU, where
    // greedy chains of 16 gained 1.8 % (1.7 %) for a quarter more. Each
    // level up doubles or quadruples the chains for less and less.
    case 1:
        s.chainDepth = 12;
        s.niceLength = 48;
        break;
    case 2:
        s.chainDepth = 24;
        s.niceLength = 64;
        break;
    case 3:
        s.chainDepth = 48;
        s.niceLength = 96;
        break;
    case 4:
        s.chainDepth = 192;
        s.niceLength = 160;
        break;
    default:
        // The tree's walks: 64 nodes find nearly all that 256 find (52
        // bytes more on the benchmark corpus) in less time. A third pass
        // of the parse: 0.12 % smaller on the corpus and 0.21 % on the
        // sample product, for about a quarter more CPU (-m5 stays faster
        // than xz -9 on both); a fourth gains less again (0.06 %, 0.12 %)
        // for as much more.
        s.chainDepth = 64;
        s.niceLength = 192;
        s.optimal = true;
        s.optimalPasses = 3;
        break;
    }
    return s;
}

LzParser::LzParser(const std::uint8_t* data, std::size_t size, const ParserSettings& settings)
    : data_(data), settings_(settings)
{
    if (settings.optimal)
        tree_ =
            std::make_unique<TreeMatchFinder>(data, size, settings.niceLength, settings.chainDepth);
    else
        finder_ = std::make_unique<MatchFinder>(data, size, settings.chainDepth);
}

std::size_t LzParser::tableBytes(const ParserSettings& settings)
{
    return settings.optimal ? TreeMatchFinder::tableBytes() : MatchFinder::tableBytes();
}

namespace {
Candidates gatherCandidates(TreeMatchFinder& finder, const ParserSettings& settings,
                            std::vector<MatchCandidate>& scratch, std::size_t begin,
                            std::size_t end);
LzPath parseOptimal(const std::uint8_t* data, const ParserSettings& settings, std::size_t begin,
                    std::size_t end, const Candidates& candidates);
}  // namespace

GatheredRange LzParser::gather(std::size_t begin, std::size_t end)
{
    GatheredRange range;
    range.begin = begin;
    range.end = end;
    // Only the window before `begin` can be matched: a parser that starts
    // late (another thread's share of the stream) fills its finder first.
    const std::size_t windowStart = begin > kWindowSize ? begin - kWindowSize : 0;
    if (settings_.optimal) {
        tree_->skipTo(windowStart);
        range.candidates = gatherCandidates(*tree_, settings_, scratch_, begin, end);
    } else {
        finder_->skipTo(windowStart);
        range.path = parseLazy(begin, end);
    }
    return range;
}

LzPath LzParser::finish(const std::uint8_t* data, const ParserSettings& settings,
                        GatheredRange range)
{
    if (!settings.optimal)
        return std::move(range.path);
    return parseOptimal(data, settings, range.begin, range.end, range.candidates);
}

namespace {

// A rough bit cost of a match for the lazy parser.
int estimatedBits(const MatchHistory& h, std::uint32_t distance, std::uint32_t length)
{
    if (h.lastLength != 0 && distance == h.lastDistance && length == h.lastLength)
        return 4;
    const int r = recentSlotFor(h, distance, length);
    if (r >= 0)
        return 7 + r +
               static_cast<int>(
                   kLengthExtraBits[lengthSlot(length - 2 - recentLengthBonus(distance))]);
    if (length == 2)
        return 8 + static_cast<int>(kShortDistanceExtraBits[shortDistanceSlot(distance)]);
    const std::uint32_t slot = lengthSlot(length - 3 - longLengthBonus(distance));
    return 11 + kLengthExtraBits[slot] + kDistanceExtraBits[distanceSlot(distance)];
}

// What a match saves against the literals it stands for, in eighths of a
// bit.
int scoreOf(const MatchHistory& h, std::uint32_t distance, std::uint32_t length, int literalEighths)
{
    return static_cast<int>(length) * literalEighths - 8 * estimatedBits(h, distance, length);
}

constexpr int kLiteralCeiling = 56;

// What a literal of [begin, end) is taken to cost, in eighths of a bit: the
// bytes' order-0 entropy within [floor, 7 bits]. A fixed seven bits took
// far matches of four bytes in text of 32 letters, where a literal costs
// five, and packed it larger than its literals alone would have been (and
// than gzip -9). Below the floor the corpus of mixed files lost more in
// short matches than it gained: the literals left between matches cost more
// than the whole range's entropy says. The floor was measured, not
// derived: at -m1 on the sample product, 6 bits packs 0.3 % larger than
// 6.5, and 7 (a fixed price again) 0.2 % smaller but brings back the
// text above.
int literalEighthsOf(const std::uint8_t* data, std::size_t begin, std::size_t end, int floor)
{
    if (end <= begin)
        return kLiteralCeiling;
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = begin; i < end; ++i)
        ++counts[data[i]];
    const double total = static_cast<double>(end - begin);
    double bits = 0;
    for (std::uint32_t c : counts)
        if (c != 0)
            bits += c * std::log2(total / c);
    const int eighths = static_cast<int>(std::lround(8 * bits / total));
    return std::clamp(eighths, floor, kLiteralCeiling);
}

}  // namespace

LzParser::Choice LzParser::bestAt(std::size_t position, std::size_t end,
                                  const MatchHistory& history, int literalEighths)
{
    Choice best;
    const std::uint32_t maxLength =
        static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, end - position));
    if (maxLength < 2)
        return best;
    const auto consider = [&](std::uint32_t distance, std::uint32_t length) {
        // Trim to a length some code can carry.
        while (length >= 2 && !matchEncodable(history, distance, length))
            --length;
        if (length < 2)
            return;
        const int score = scoreOf(history, distance, length, literalEighths);
        if (score > best.score) {
            best = {length, distance, score};
        }
    };
    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t d = history.recent(r);
        if (d == 0)
            continue;
        const std::uint32_t n = finder_->matchLength(position, d, maxLength);
        if (n >= 2)
            consider(d, n);
    }
    finder_->findMatches(position, maxLength, settings_.niceLength, scratch_);
    for (const MatchCandidate& m : scratch_)
        consider(m.distance, m.length);
    if (best.length == 0) {
        const std::uint32_t d = finder_->shortDistance(position);
        if (d != 0 && finder_->matchLength(position, d, 2) == 2)
            consider(d, 2);
    }
    return best;
}

LzPath LzParser::parseLazy(std::size_t begin, std::size_t end)
{
    MatchHistory history;
    LzPath codes;
    codes.reserve((end - begin) / 2 + 16);
    const int literalEighths = literalEighthsOf(data_, begin, end, settings_.literalFloor);
    std::size_t pos = begin;
    Choice pending;  // the best at pos, found one step ahead
    bool havePending = false;
    while (pos < end) {
        finder_->insertUpTo(pos);
        Choice here = havePending ? pending : bestAt(pos, end, history, literalEighths);
        havePending = false;
        if (here.length >= 2 && here.length < settings_.niceLength && pos + 1 < end) {
            finder_->insertUpTo(pos + 1);
            const Choice next = bestAt(pos + 1, end, history, literalEighths);
            // The deferral adds a literal, but the match it gives up is
            // priced roughly: a margin of three bits, against the seven
            // of a literal at its dearest, packs the sample product 0.2 %
            // smaller and the benchmark corpus 0.1 % (one bit or four:
            // smaller by less).
            if (next.score > here.score + settings_.lazyMargin) {
                codes.push_back({0, 0});
                ++pos;
                pending = next;
                havePending = true;
                continue;
            }
        }
        if (here.length >= 2) {
            codes.push_back({here.length, here.distance});
            history.record(here.distance, here.length);
            pos += here.length;
        } else {
            codes.push_back({0, 0});
            ++pos;
        }
    }
    finder_->insertUpTo(end);
    return codes;
}

namespace {

constexpr std::uint32_t kDenseLengths = 16;  // of a candidate, all tried
constexpr std::size_t kMaxCandidates = 16;   // of a position, kept

// Arrivals from node i over one distance at the lengths [low, high]: the
// stretch the distance's run prices (the repeat length aside) several at a
// time, the rest one by one at their general price.
void arriveOver(ParseNodes& nodes, std::size_t i, std::uint32_t fromPrice, const DistancePrices& at,
                std::uint32_t distance, std::uint32_t low, std::uint32_t high)
{
    const auto one = [&](std::uint32_t l) {
        const std::uint32_t price = at.at(l);
        if (price != kNoCode)
            nodes.arrive(i + l, l, distance, fromPrice + price);
    };
    if (low > high)
        return;
    const DistancePrices::Run run = at.run();
    const std::uint32_t a = std::max(low, run.low);
    const std::uint32_t b = std::min(high, run.high);
    if (a > b) {
        for (std::uint32_t l = low; l <= high; ++l)
            one(l);
        return;
    }
    for (std::uint32_t l = low; l < a; ++l)
        one(l);
    const std::uint32_t repeat = at.repeatLength();
    if (repeat >= a && repeat <= b) {
        if (repeat > a)
            nodes.arriveRun(i, fromPrice, distance, a, repeat - 1, run.base, run.table, run.low);
        one(repeat);
        if (repeat < b)
            nodes.arriveRun(i, fromPrice, distance, repeat + 1, b, run.base, run.table, run.low);
    } else {
        nodes.arriveRun(i, fromPrice, distance, a, b, run.base, run.table, run.low);
    }
    for (std::uint32_t l = b + 1; l <= high; ++l)
        one(l);
}

// Every way on from node i: a literal, the recent distances, a short
// distance and the candidates, each at every length a code can carry. A
// node inside a long match is left by its literal alone.
void relaxFrom(std::size_t i, std::size_t begin, std::size_t n, const std::uint8_t* data,
               const PositionMatches& here, const std::vector<MatchCandidate>& flat,
               const LzPrices& prices, ParseNodes& nodes)
{
    const std::uint32_t fromPrice = nodes.price(i);
    const std::size_t pos = begin + i;
    const HistoryView h(nodes.history(i));
    // Every node keeps a literal way on, so the end is always reached.
    nodes.arrive(i + 1, 0, 0, fromPrice + prices.literal(data[pos]));
    if (!here.expand)
        return;
    const std::uint32_t maxLength =
        static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, n - i));
    if (maxLength < 2)
        return;

    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t d = h.recent[r];
        if (d == 0 || d > pos)
            continue;
        bool seen = false;
        for (std::uint32_t q = 0; q < r; ++q)
            seen = seen || h.recent[q] == d;
        if (seen)
            continue;
        const std::uint32_t len = matchLengthAt(data, pos, d, maxLength);
        if (len >= 2)
            arriveOver(nodes, i, fromPrice, DistancePrices(prices, h, d), d, 2, len);
    }
    if (here.shortDistance != 0 && matchLengthAt(data, pos, here.shortDistance, 2) == 2)
        nodes.arrive(i + 2, 2, here.shortDistance,
                     fromPrice + DistancePrices(prices, h, here.shortDistance).at(2));
    std::uint32_t covered = 2;
    for (std::uint32_t k = 0; k < here.count; ++k) {
        const MatchCandidate& m = flat[here.first + k];
        const std::uint32_t low = std::max(covered + 1, minimumNewMatchLength(m.distance));
        const DistancePrices at(prices, h, m.distance);
        // Past the first lengths, only every eighth and the longest: a
        // long match costs the same throughout its length slot, so a
        // shorter length pays only where the next match must start
        // exactly there. On the benchmark corpus this costs 68 bytes in
        // 979,666 and took 4.2 s of CPU down to 2.9 s at -m5 -mt1.
        const std::uint32_t dense = std::min(m.length, low + kDenseLengths);
        arriveOver(nodes, i, fromPrice, at, m.distance, low, dense);
        if (m.length > dense) {
            const DistancePrices::Run run = at.run();
            const auto one = [&](std::uint32_t l) {
                const std::uint32_t price = l >= run.low && l <= run.high && l != at.repeatLength()
                                                ? run.base + run.table[l - run.low]
                                                : at.at(l);
                if (price != kNoCode)
                    nodes.arrive(i + l, l, m.distance, fromPrice + price);
            };
            for (std::uint32_t l = (dense / 8 + 1) * 8; l < m.length; l += 8)
                one(l);
            one(m.length);
        }
        covered = std::max(covered, m.length);
    }
}

// The path to the last node, read back from the first.
LzPath pathTo(const ParseNodes& nodes, std::size_t n)
{
    LzPath path;
    for (std::size_t j = n; j > 0;) {
        if (nodes.price(j) == kUnreachedPrice)
            throw std::logic_error("optimal parse: unreachable node");
        const std::uint32_t length = nodes.length(j);
        path.push_back({length, nodes.distance(j)});
        j -= length == 0 ? 1 : length;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

bool samePath(const LzPath& a, const LzPath& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LzStep& x, const LzStep& y) {
        return x.length == y.length && x.distance == y.distance;
    });
}

// Prices for the next pass from the codes that `path` uses.
LzPrices pricesOf(const LzPath& path, const std::uint8_t* data, std::size_t begin,
                  MatchHistory history)
{
    LzStatistics stats;
    for (const LzCode& code : codesOf(path, data, begin, history))
        stats.add(code);
    return LzPrices(stats);
}

// A first guess: the longest candidate wherever there is one.
LzPath longestPath(const Candidates& c, std::size_t n)
{
    LzPath path;
    for (std::size_t i = 0; i < n;) {
        const PositionMatches& here = c.at[i];
        if (here.count != 0 && here.expand) {
            const MatchCandidate& m = c.flat[here.first + here.count - 1];
            const std::uint32_t length =
                static_cast<std::uint32_t>(std::min<std::size_t>(m.length, n - i));
            if (length >= minimumNewMatchLength(m.distance)) {
                path.push_back({length, m.distance});
                i += length;
                continue;
            }
        }
        path.push_back({0, 0});
        ++i;
    }
    return path;
}

// Fills the candidates of [begin, end), inserting every position into the
// match finder on the way.
Candidates gatherCandidates(TreeMatchFinder& finder, const ParserSettings& settings,
                            std::vector<MatchCandidate>& scratch, std::size_t begin,
                            std::size_t end)
{
    Candidates c;
    const std::size_t n = end - begin;
    c.at.assign(n, PositionMatches{});
    c.flat.clear();
    c.flat.reserve(n);
    std::size_t skipUntil = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t pos = begin + i;
        finder.insertUpTo(pos);
        if (i < skipUntil) {
            c.at[i].expand = false;
            continue;
        }
        const std::uint32_t maxLength =
            static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, end - pos));
        if (maxLength >= 2)
            c.at[i].shortDistance = finder.shortDistance(pos);
        finder.findAndInsert(pos, maxLength, scratch);
        // A long match can carry at most 258 bytes plus its distance steps;
        // cut longer candidates so the longest is always writable.
        for (MatchCandidate& m : scratch)
            m.length = std::min(m.length, maximumNewMatchLength(m.distance));
        // The longest few: a walk may give up to its depth, each longer than
        // the one before, and what a chunk's candidates take must not depend
        // on the data (no input measured gave this many).
        if (scratch.size() > kMaxCandidates)
            scratch.erase(scratch.begin(),
                          scratch.end() - static_cast<std::ptrdiff_t>(kMaxCandidates));
        c.at[i].first = static_cast<std::uint32_t>(c.flat.size());
        c.at[i].count = static_cast<std::uint16_t>(scratch.size());
        c.flat.insert(c.flat.end(), scratch.begin(), scratch.end());
        if (!scratch.empty() && scratch.back().length >= settings.niceLength)
            skipUntil = i + scratch.back().length;
    }
    finder.insertUpTo(end);
    return c;
}

LzPath parseOptimal(const std::uint8_t* data, const ParserSettings& settings, std::size_t begin,
                    std::size_t end, const Candidates& candidates)
{
    const std::size_t n = end - begin;
    const MatchHistory history;

    // Each pass finds the cheapest path under the prices of the one before;
    // the first, under those of the longest candidate at every place.
    ParseNodes nodes;
    LzPath path = longestPath(candidates, n);
    LzPrices prices = pricesOf(path, data, begin, history);
    for (int pass = 0; pass < settings.optimalPasses; ++pass) {
        nodes.reset(n, history);
        for (std::size_t i = 0; i < n; ++i) {
            // Every node is reached: each keeps a literal way on.
            if (i > 0)
                nodes.settle(i);
            relaxFrom(i, begin, n, data, candidates.at[i], candidates.flat, prices, nodes);
        }
        LzPath next = pathTo(nodes, n);
        // The same path gives the same prices, and those the same path
        // again: the passes left would change nothing (about one chunk in
        // seven of the benchmark corpus by the third pass).
        const bool settled = samePath(next, path);
        path = std::move(next);
        if (settled)
            break;
        if (pass + 1 < settings.optimalPasses)
            prices = pricesOf(path, data, begin, history);
    }
    return path;
}

}  // namespace

}  // namespace pack
