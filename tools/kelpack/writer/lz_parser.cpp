/*
 * Turns a range of bytes into literal and match codes by one of two strategies. The greedy one
 * scores the matches at a position and, if lazy, looks one byte ahead; the optimal one prices ways
 * through the whole range and keeps the cheapest it finds. Both bring finder_ up to a position
 * with insertUpTo before searching there, and both reuse scratch_ for the results. The caller's
 * MatchHistory advances with each match, since later codes depend on it, so ranges have to be
 * parsed in stream order.
 */
#include "lz_parser.h"

#include <algorithm>
#include <stdexcept>

namespace kelpack::writer {

// Levels 1 to 4 search ever deeper, with lazy matching from 3 on. Any number outside 1 to 4, not
// just 5, selects the optimal parser.
ParserSettings ParserSettings::forLevel(int level)
{
    ParserSettings s;
    switch (level) {
    case 1: s.chainDepth = 4; s.niceLength = 16; break;
    case 2: s.chainDepth = 16; s.niceLength = 32; break;
    case 3: s.chainDepth = 48; s.niceLength = 96; s.lazy = true; break;
    case 4: s.chainDepth = 192; s.niceLength = 160; s.lazy = true; break;
    default: s.chainDepth = 256; s.niceLength = 192; s.optimal = true; break;
    }
    return s;
}

// The chain depth is fixed in the finder here, while niceLength is handed over at each search.
LzParser::LzParser(const std::uint8_t* data, std::size_t size, const ParserSettings& settings)
    : data_(data), size_(size), settings_(settings), finder_(data, size, settings.chainDepth)
{
}

std::vector<LzCode> LzParser::parse(std::size_t begin, std::size_t end, MatchHistory& history,
                                    const LzPrices& prices)
{
    // The optimal flag takes precedence over lazy, and prices matter only on this branch; the
    // greedy parser uses its own estimates.
    if (settings_.optimal)
        return parseOptimal(begin, end, history, prices);
    return parseGreedy(begin, end, history);
}

namespace {

// A rough bit cost for the greedy and lazy parsers: what a match saves
// against literals of about seven bits.
int estimatedBits(const MatchHistory& h, std::uint32_t distance, std::uint32_t length)
{
    // The cheapest form comes first: it needs both distance and length to equal the last match,
    // and a lastLength of 0 rules it out.
    if (h.lastLength != 0 && distance == h.lastDistance && length == h.lastLength)
        return 4;
    const int r = recentSlotFor(h, distance, length);
    if (r >= 0)
        return 7 + r + static_cast<int>(kLengthExtraBits[lengthSlot(length - 2 - recentLengthBonus(distance))]);
    if (length == 2)
        return 8 + static_cast<int>(kShortDistanceExtraBits[shortDistanceSlot(distance)]);
    // For a new match of length 10 at distance 100, length code 7 has no extra bits and distance
    // slot 13 has 5, so the estimate is 16 bits.
    const std::uint32_t slot = lengthSlot(length - 3 - longLengthBonus(distance));
    return 11 + kLengthExtraBits[slot] + kDistanceExtraBits[distanceSlot(distance)];
}

int scoreOf(const MatchHistory& h, std::uint32_t distance, std::uint32_t length)
{
    // Bits saved against literals: length 10 at an estimated 16 bits scores 70 - 16 = 54. A higher
    // score is better, and a negative one means the match costs more than literals.
    return static_cast<int>(length) * 7 - estimatedBits(h, distance, length);
}

}  // namespace

// Picks the highest-scoring match at a position without changing the history, so the lazy parser
// can also call it for the next byte. Recent distances are tried first and win ties, because a
// later candidate must score strictly more.
LzParser::Choice LzParser::bestAt(std::size_t position, std::size_t end, const MatchHistory& history)
{
    Choice best;
    // Capping at end keeps a match from running past the range being parsed.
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
        const int score = scoreOf(history, distance, length);
        if (score > best.score) {
            best = {length, distance, score};
        }
    };
    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t d = history.recent(r);
        if (d == 0)
            continue;
        const std::uint32_t n = finder_.matchLength(position, d, maxLength);
        if (n >= 2)
            consider(d, n);
    }
    finder_.findMatches(position, maxLength, settings_.niceLength, scratch_);
    for (const MatchCandidate& m : scratch_)
        consider(m.distance, m.length);
    // The two-byte lookup is a last resort, used only when neither recent distances nor the finder
    // gave a match. The candidate is compared again before use.
    if (best.length == 0) {
        const std::uint32_t d = finder_.shortDistance(position);
        if (d != 0 && finder_.matchLength(position, d, 2) == 2)
            consider(d, 2);
    }
    return best;
}

std::vector<LzCode> LzParser::parseGreedy(std::size_t begin, std::size_t end, MatchHistory& history)
{
    std::vector<LzCode> codes;
    codes.reserve((end - begin) / 2 + 16);
    std::size_t pos = begin;
    Choice pending;  // the lazy parser's best at pos, found one step ahead
    bool havePending = false;
    while (pos < end) {
        // The target never moves backwards: after the look-ahead to pos + 1, the next round starts
        // at pos + 1 or beyond.
        finder_.insertUpTo(pos);
        Choice here = havePending ? pending : bestAt(pos, end, history);
        havePending = false;
        // A match of niceLength or more is taken at once, which saves the second search on long
        // repeats.
        if (here.length >= 2 && settings_.lazy && here.length < settings_.niceLength && pos + 1 < end) {
            finder_.insertUpTo(pos + 1);
            const Choice next = bestAt(pos + 1, end, history);
            // The later match must win by more than 7, the worth of one byte in scoreOf: against a
            // score of 20 it needs at least 28.
            if (next.score > here.score + 7) {
                codes.push_back(literalCode(data_[pos]));
                ++pos;
                // The look-ahead result can be reused because emitting a literal leaves the
                // history as it was. The next round may postpone this match in turn.
                pending = next;
                havePending = true;
                continue;
            }
        }
        if (here.length >= 2) {
            codes.push_back(matchCode(history, here.distance, here.length));
            // Record only after matchCode, which has to see the history as it stood before this
            // match.
            history.record(here.distance, here.length);
            pos += here.length;
        } else {
            codes.push_back(literalCode(data_[pos]));
            ++pos;
        }
    }
    // A final match can jump to end from well before it, so its positions are handed to the finder
    // here for the next range.
    finder_.insertUpTo(end);
    return codes;
}

namespace {

constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;

// The cheapest known arrival at one offset: its total price, the step that led there and the
// history after that step. Only one history is kept per offset, so a dearer arrival is dropped
// even if its recent distances would have helped later.
struct Node {
    std::uint32_t price = kUnreached;
    std::uint32_t length = 0;    // 0: reached by a literal
    std::uint32_t distance = 0;
    MatchHistory history;
};

// The candidates found at one offset, as a slice of the shared flat list. With expand false the
// offset offers only a literal, and the slice stays empty.
struct PositionMatches {
    std::uint32_t first = 0;  // into the flat candidate list
    std::uint16_t count = 0;
    bool expand = true;
    std::uint32_t shortDistance = 0;
};

}  // namespace

// Finds a cheap path through the range by going left to right over offsets, each step being a
// literal or a match that leads to a later offset. Each pass but the last derives new prices from
// its own path; the final path is then replayed against the caller's history to produce the codes.
std::vector<LzCode> LzParser::parseOptimal(std::size_t begin, std::size_t end, MatchHistory& history,
                                           const LzPrices& firstPrices)
{
    const std::size_t n = end - begin;
    // The candidates depend on the data alone, so they are gathered once and
    // serve every pass.
    std::vector<PositionMatches> at(n);
    std::vector<MatchCandidate> flat;
    flat.reserve(n);
    std::size_t skipUntil = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t pos = begin + i;
        finder_.insertUpTo(pos);
        if (i < skipUntil) {
            at[i].expand = false;
            continue;
        }
        const std::uint32_t maxLength = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, end - pos));
        finder_.findMatches(pos, maxLength, settings_.niceLength, scratch_);
        // A long match can carry at most 258 bytes plus its distance steps;
        // cut longer candidates so the longest is always writable.
        for (MatchCandidate& m : scratch_)
            m.length = std::min(m.length, maximumNewMatchLength(m.distance));
        at[i].first = static_cast<std::uint32_t>(flat.size());
        at[i].count = static_cast<std::uint16_t>(scratch_.size());
        flat.insert(flat.end(), scratch_.begin(), scratch_.end());
        if (maxLength >= 2)
            at[i].shortDistance = finder_.shortDistance(pos);
        // The last candidate is taken to be the longest. With niceLength 192, a match of 200 at
        // offset 10 sets skipUntil to 210, so offsets 11 to 209 are not searched.
        if (!scratch_.empty() && scratch_.back().length >= settings_.niceLength)
            skipUntil = i + scratch_.back().length;
    }
    finder_.insertUpTo(end);

    std::vector<Node> nodes(n + 1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> path;  // (length, distance); length 0 literal
    LzPrices prices = firstPrices;
    for (int pass = 0; pass < settings_.optimalPasses; ++pass) {
        // Prices differ between passes, so old arrivals must not survive. Each pass restarts from
        // the caller's history, which stays untouched until the final replay.
        for (Node& node : nodes)
            node = Node{};
        nodes[0].price = 0;
        nodes[0].history = history;
        for (std::size_t i = 0; i < n; ++i) {
            // Every step moves forward by at least one, so this node is final when visited, and
            // arrive cannot change it while the reference is in use.
            const Node& from = nodes[i];
            if (from.price == kUnreached)
                continue;
            const std::size_t pos = begin + i;
            const MatchHistory& h = from.history;
            const auto arrive = [&](std::uint32_t length, std::uint32_t distance, std::uint32_t price) {
                Node& to = nodes[i + (length == 0 ? 1 : length)];
                // On equal prices the earlier arrival stays.
                if (price < to.price) {
                    to.price = price;
                    to.length = length;
                    to.distance = distance;
                    to.history = h;
                    if (length != 0)
                        to.history.record(distance, length);
                }
            };
            // Every node keeps a literal way on, so the end is always
            // reached; inside a long match nothing else is tried.
            arrive(0, 0, from.price + prices.literal(data_[pos]));
            if (!at[i].expand)
                continue;
            // Limiting lengths to n - i keeps every arrival within nodes, whose last index is n.
            const std::uint32_t maxLength = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, n - i));
            if (maxLength < 2)
                continue;

            for (std::uint32_t r = 0; r < 4; ++r) {
                const std::uint32_t d = h.recent(r);
                // Skips empty slots and distances that would reach back before the start of the
                // data.
                if (d == 0 || d > pos)
                    continue;
                bool seen = false;
                // A distance held in several slots is tried only once.
                for (std::uint32_t q = 0; q < r; ++q)
                    seen = seen || h.recent(q) == d;
                if (seen)
                    continue;
                const std::uint32_t len = finder_.matchLength(pos, d, maxLength);
                // Every shorter length is offered too, since stopping early may open a cheaper
                // continuation.
                for (std::uint32_t l = 2; l <= len; ++l) {
                    if (matchEncodable(h, d, l))
                        arrive(l, d, from.price + prices.match(h, d, l));
                }
            }
            if (at[i].shortDistance != 0 && finder_.matchLength(pos, at[i].shortDistance, 2) == 2)
                arrive(2, at[i].shortDistance, from.price + prices.match(h, at[i].shortDistance, 2));
            std::uint32_t covered = 2;
            for (std::uint32_t k = 0; k < at[i].count; ++k) {
                const MatchCandidate& m = flat[at[i].first + k];
                // Each length goes to the first candidate that reaches it. After one of length 5
                // at distance 40 covers 3 to 5, one of length 9 at distance 9000 is tried only for
                // 6 to 9.
                const std::uint32_t low = std::max(covered + 1, minimumNewMatchLength(m.distance));
                for (std::uint32_t l = low; l <= m.length; ++l) {
                    if (matchEncodable(h, m.distance, l))
                        arrive(l, m.distance, from.price + prices.match(h, m.distance, l));
                }
                covered = std::max(covered, m.length);
            }
        }

        path.clear();
        // Walks back from the end by each node's arrival length, so the steps come out last first
        // and need reversing.
        for (std::size_t j = n; j > 0;) {
            const Node& node = nodes[j];
            if (node.price == kUnreached)
                throw std::logic_error("optimal parse: unreachable node");
            path.emplace_back(node.length, node.distance);
            j -= node.length == 0 ? 1 : node.length;
        }
        std::reverse(path.begin(), path.end());

        if (pass + 1 < settings_.optimalPasses) {
            // Prices for the next pass from the codes this path uses.
            LzStatistics stats;
            // A copy, so that counting codes does not advance the caller's history.
            MatchHistory h = history;
            std::size_t pos = begin;
            for (const auto& [length, distance] : path) {
                if (length == 0) {
                    stats.add(literalCode(data_[pos]));
                    ++pos;
                } else {
                    stats.add(matchCode(h, distance, length));
                    h.record(distance, length);
                    pos += length;
                }
            }
            prices = LzPrices(stats);
        }
    }

    std::vector<LzCode> codes;
    codes.reserve(path.size());
    std::size_t pos = begin;
    for (const auto& [length, distance] : path) {
        if (length == 0) {
            codes.push_back(literalCode(data_[pos]));
            ++pos;
        } else {
            // Checked against the real history, because whether a code can carry a match depends
            // on the matches recorded before it.
            if (!matchEncodable(history, distance, length))
                throw std::logic_error("optimal parse: a match no code can carry");
            codes.push_back(matchCode(history, distance, length));
            history.record(distance, length);
            pos += length;
        }
    }
    return codes;
}

}  // namespace kelpack::writer
