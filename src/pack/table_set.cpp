#include "pack/table_set.h"

#include <algorithm>
#include <cstring>

#include "pack/huffman_code.h"

namespace pack {

namespace {

using rar20::kLongZeroRun;
using rar20::kRepeatPrevious;
using rar20::kShortZeroRun;
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

struct Step {
    std::uint8_t symbol;
    std::uint8_t extra;  // run extra value
};

std::uint32_t extraBitsOf(std::uint32_t symbol) { return rar20::runExtraBits(symbol); }

// Cheapest sequence of code-length symbols for `target` against `base`,
// under the given symbol prices (bits), into `steps`; returns their count.
// Working arrays on the stack: it runs for every cost estimate.
std::size_t cheapestSteps(const std::uint8_t* target, std::size_t n, const std::uint8_t* base,
                          const std::uint32_t price[kCodeLengthSymbols], Step* steps)
{
    std::uint32_t best[kMaxTableSize + 1];
    Step choice[kMaxTableSize + 1];
    std::uint8_t runLength[kMaxTableSize + 1];
    // zeroRun[i]: zeros starting at i; sameRun[i]: lengths equal to target[i-1] from i.
    std::uint32_t zeroRun[kMaxTableSize + 1], sameRun[kMaxTableSize + 1];
    best[n] = 0;
    zeroRun[n] = 0;
    sameRun[n] = 0;
    for (std::size_t i = n; i-- > 0;) {
        zeroRun[i] = target[i] == 0 ? zeroRun[i + 1] + 1 : 0;
        sameRun[i] = i > 0 && target[i] == target[i - 1]
                         ? (i + 1 < n && target[i + 1] == target[i] ? sameRun[i + 1] + 1 : 1)
                         : 0;
    }
    // The long zero run's best end is the cheapest of up to 128 places
    // ahead: kept as a sliding minimum (positions i + 11 .. i + 138 inside
    // the run of zeros), ordered by cost, the nearest first among equals.
    std::uint32_t window[kMaxTableSize + 1];
    std::size_t windowFront = 0, windowBack = 0;  // [front, back) of `window`
    const std::uint32_t longMin = rar20::shortestRun(kLongZeroRun);
    const std::uint32_t longMax = longMin + 127;
    const bool longUsable = price[kLongZeroRun] < kInfinite;
    // A run symbol's price with its extra bits, or kInfinite when the code
    // has no code for it: the same for every position.
    const auto runPrice = [&](std::uint32_t symbol) {
        return price[symbol] < kInfinite ? price[symbol] + extraBitsOf(symbol) : kInfinite;
    };
    const std::uint32_t repeatPrice = runPrice(kRepeatPrevious);
    const std::uint32_t shortZeroPrice = runPrice(kShortZeroRun);
    const std::uint32_t longZeroPrice = runPrice(kLongZeroRun);
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t delta = (target[i] - base[i]) & 15u;
        std::uint32_t cost = price[delta] + best[i + 1];
        Step step{static_cast<std::uint8_t>(delta), 0};
        std::uint32_t length = 1;
        // The runs of one symbol share its price, so the cheapest of them is
        // the one whose end is cheapest, the shortest among equals: the
        // choice a test of each run in turn, shortest first, would make.
        const auto considerRuns = [&](std::uint32_t symbol, std::uint32_t symbolPrice,
                                      std::uint32_t shortest, std::uint32_t longest) {
            std::uint32_t bestRun = shortest;
            std::uint32_t bestEnd = best[i + shortest];
            for (std::uint32_t run = shortest + 1; run <= longest; ++run) {
                if (best[i + run] < bestEnd) {
                    bestEnd = best[i + run];
                    bestRun = run;
                }
            }
            const std::uint32_t c = symbolPrice + bestEnd;
            if (c < cost) {
                cost = c;
                step = {static_cast<std::uint8_t>(symbol),
                        static_cast<std::uint8_t>(bestRun - shortest)};
                length = bestRun;
            }
        };
        if (repeatPrice < kInfinite && sameRun[i] >= 3)
            considerRuns(kRepeatPrevious, repeatPrice, 3, std::min<std::uint32_t>(6, sameRun[i]));
        if (shortZeroPrice < kInfinite && zeroRun[i] >= 3)
            considerRuns(kShortZeroRun, shortZeroPrice, 3, std::min<std::uint32_t>(10, zeroRun[i]));
        if (zeroRun[i] == 0) {
            windowFront = windowBack = 0;
        } else if (zeroRun[i] >= longMin && longUsable) {
            const std::uint32_t entering = static_cast<std::uint32_t>(i) + longMin;
            while (windowBack > windowFront && best[window[windowBack - 1]] >= best[entering])
                --windowBack;
            window[windowBack++] = entering;
            while (window[windowFront] > i + longMax)
                ++windowFront;
            const std::uint32_t end = window[windowFront];
            const std::uint32_t run = end - static_cast<std::uint32_t>(i);
            const std::uint32_t c = longZeroPrice + best[end];
            if (c < cost) {
                cost = c;
                step = {static_cast<std::uint8_t>(kLongZeroRun),
                        static_cast<std::uint8_t>(run - longMin)};
                length = run;
            }
        }
        best[i] = cost;
        choice[i] = step;
        runLength[i] = static_cast<std::uint8_t>(length);
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += runLength[i])
        steps[count++] = choice[i];
    return count;
}

}  // namespace

struct TableSetCoder::Plan {
    bool keep = false;
    std::uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    Step steps[kMaxTableSize];
    std::size_t stepCount = 0;
    std::uint64_t bits = 0;  // everything after the header flags
};

void TableSetCoder::reset()
{
    std::memset(previous_, 0, sizeof previous_);
    previousAllZero_ = true;
}

void TableSetCoder::assumePrevious(const std::vector<std::uint8_t>& lengths)
{
    std::memset(previous_, 0, sizeof previous_);
    std::memcpy(previous_, lengths.data(), std::min(lengths.size(), sizeof previous_));
    previousAllZero_ =
        std::all_of(previous_, previous_ + kMaxTableSize, [](std::uint8_t l) { return l == 0; });
}

void TableSetCoder::plan(const std::uint8_t* lengths, std::size_t count, bool keep,
                         Plan& bestPlan) const
{
    static const std::uint8_t zeros[kMaxTableSize] = {};
    const std::uint8_t* base = keep ? previous_ : zeros;
    std::uint32_t price[kCodeLengthSymbols];
    for (std::uint32_t& p : price)
        p = 5;

    bestPlan.bits = ~std::uint64_t{0};
    // A few rounds of: cheapest steps under the prices, code for those
    // steps, prices from that code.
    Step steps[kMaxTableSize];
    for (int round = 0; round < 3; ++round) {
        const std::size_t stepCount = cheapestSteps(lengths, count, base, price, steps);
        std::uint32_t freq[kCodeLengthSymbols] = {};
        for (std::size_t k = 0; k < stepCount; ++k)
            ++freq[steps[k].symbol];
        std::uint8_t cll[kCodeLengthSymbols];
        buildCodeLengths(freq, kCodeLengthSymbols, cll, kMaxCodeLength);
        std::uint64_t bits = kCodeLengthSymbols * rar20::kCodeLengthBits;
        for (std::size_t k = 0; k < stepCount; ++k)
            bits += cll[steps[k].symbol] + extraBitsOf(steps[k].symbol);
        if (bits < bestPlan.bits) {
            bestPlan.keep = keep;
            std::memcpy(bestPlan.codeLengthLengths, cll, sizeof cll);
            std::copy(steps, steps + stepCount, bestPlan.steps);
            bestPlan.stepCount = stepCount;
            bestPlan.bits = bits;
        }
        // Prices that come out as they went in would give this round again.
        bool samePrices = true;
        for (std::uint32_t s = 0; s < kCodeLengthSymbols; ++s) {
            const std::uint32_t next = cll[s] != 0 ? cll[s] : 8;
            samePrices = samePrices && next == price[s];
            price[s] = next;
        }
        if (samePrices)
            break;
    }
}

std::uint64_t TableSetCoder::costBits(const TableSetHeader& header,
                                      const std::vector<std::uint8_t>& lengths) const
{
    const std::uint64_t headerBits = header.multimedia ? 4 : 2;
    Plan a;
    plan(lengths.data(), lengths.size(), false, a);
    // Against all-zero previous lengths the changes are the fresh set.
    if (previousAllZero_)
        return headerBits + a.bits;
    Plan b;
    plan(lengths.data(), lengths.size(), true, b);
    return headerBits + (a.bits < b.bits ? a.bits : b.bits);
}

bool TableSetCoder::write(BitSink& sink, const TableSetHeader& header,
                          const std::vector<std::uint8_t>& lengths)
{
    Plan fresh, kept;
    plan(lengths.data(), lengths.size(), false, fresh);
    if (!previousAllZero_)
        plan(lengths.data(), lengths.size(), true, kept);
    const Plan& p = !previousAllZero_ && kept.bits < fresh.bits ? kept : fresh;

    sink.checkpoint(kRefillBeforeTableHeader);
    sink.writeBits(header.multimedia ? 1 : 0, 1);
    sink.writeBits(p.keep ? 1 : 0, 1);
    if (header.multimedia)
        sink.writeBits(header.channels - 1, 2);
    for (std::uint8_t l : p.codeLengthLengths)
        sink.writeBits(l, rar20::kCodeLengthBits);
    std::uint16_t codes[kCodeLengthSymbols];
    canonicalCodes(p.codeLengthLengths, kCodeLengthSymbols, codes);
    for (std::size_t k = 0; k < p.stepCount; ++k) {
        const Step& s = p.steps[k];
        sink.checkpoint(kRefillBeforeCodeLength);
        sink.writeBits(codes[s.symbol], p.codeLengthLengths[s.symbol]);
        sink.writeBits(s.extra, extraBitsOf(s.symbol));
    }

    if (!p.keep)
        std::memset(previous_, 0, sizeof previous_);
    std::memcpy(previous_, lengths.data(), lengths.size());
    previousAllZero_ =
        std::all_of(previous_, previous_ + kMaxTableSize, [](std::uint8_t l) { return l == 0; });
    return p.keep;
}

}  // namespace pack
