#include "pack/table_set.h"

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
// under the given symbol prices (bits).
std::vector<Step> cheapestSteps(const std::vector<std::uint8_t>& target, const std::uint8_t* base,
                                const std::uint32_t price[kCodeLengthSymbols])
{
    const std::size_t n = target.size();
    std::vector<std::uint32_t> best(n + 1, kInfinite);
    std::vector<Step> choice(n + 1);
    std::vector<std::uint8_t> runLength(n + 1, 1);
    best[n] = 0;
    // zeroRun[i]: zeros starting at i; sameRun[i]: lengths equal to target[i-1] from i.
    std::vector<std::uint32_t> zeroRun(n + 1, 0), sameRun(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        zeroRun[i] = target[i] == 0 ? zeroRun[i + 1] + 1 : 0;
        if (i > 0)
            sameRun[i] = target[i] == target[i - 1]
                             ? (i + 1 < n && target[i + 1] == target[i] ? sameRun[i + 1] + 1 : 1)
                             : 0;
    }
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t delta = (target[i] - base[i]) & 15u;
        std::uint32_t cost = price[delta] + best[i + 1];
        Step step{static_cast<std::uint8_t>(delta), 0};
        std::uint32_t length = 1;
        const auto consider = [&](std::uint32_t symbol, std::uint32_t run, std::uint32_t extra) {
            const std::uint32_t c = price[symbol] + extraBitsOf(symbol) + best[i + run];
            if (price[symbol] < kInfinite && c < cost) {
                cost = c;
                step = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra)};
                length = run;
            }
        };
        if (i > 0) {
            for (std::uint32_t run = 3; run <= 6 && run <= sameRun[i]; ++run)
                consider(kRepeatPrevious, run, run - 3);
        }
        for (std::uint32_t run = 3; run <= 10 && run <= zeroRun[i]; ++run)
            consider(kShortZeroRun, run, run - 3);
        for (std::uint32_t run = 11; run <= 138 && run <= zeroRun[i]; ++run)
            consider(kLongZeroRun, run, run - 11);
        best[i] = cost;
        choice[i] = step;
        runLength[i] = static_cast<std::uint8_t>(length);
    }
    std::vector<Step> steps;
    for (std::size_t i = 0; i < n; i += runLength[i])
        steps.push_back(choice[i]);
    return steps;
}

}  // namespace

struct TableSetCoder::Plan {
    bool keep = false;
    std::vector<std::uint8_t> codeLengthLengths;  // 19
    std::vector<Step> steps;
    std::uint64_t bits = 0;  // everything after the header flags
};

void TableSetCoder::reset() { std::memset(previous_, 0, sizeof previous_); }

TableSetCoder::Plan TableSetCoder::plan(const std::vector<std::uint8_t>& lengths, bool keep) const
{
    std::uint8_t zeros[kMaxTableSize] = {};
    const std::uint8_t* base = keep ? previous_ : zeros;
    std::uint32_t price[kCodeLengthSymbols];
    for (std::uint32_t& p : price)
        p = 5;

    Plan bestPlan;
    bestPlan.bits = ~std::uint64_t{0};
    // A few rounds of: cheapest steps under the prices, code for those
    // steps, prices from that code.
    for (int round = 0; round < 3; ++round) {
        std::vector<Step> steps = cheapestSteps(lengths, base, price);
        std::vector<std::uint32_t> freq(kCodeLengthSymbols, 0);
        for (const Step& s : steps)
            ++freq[s.symbol];
        std::vector<std::uint8_t> cll = buildCodeLengths(freq, kMaxCodeLength);
        std::uint64_t bits = kCodeLengthSymbols * 4;
        for (const Step& s : steps)
            bits += cll[s.symbol] + extraBitsOf(s.symbol);
        if (bits < bestPlan.bits) {
            bestPlan.keep = keep;
            bestPlan.codeLengthLengths = cll;
            bestPlan.steps = std::move(steps);
            bestPlan.bits = bits;
        }
        for (std::uint32_t s = 0; s < kCodeLengthSymbols; ++s)
            price[s] = cll[s] != 0 ? cll[s] : 8;
    }
    return bestPlan;
}

std::uint64_t TableSetCoder::costBits(const TableSetHeader& header,
                                      const std::vector<std::uint8_t>& lengths) const
{
    const std::uint64_t headerBits = header.multimedia ? 4 : 2;
    const std::uint64_t a = plan(lengths, false).bits;
    const std::uint64_t b = plan(lengths, true).bits;
    return headerBits + (a < b ? a : b);
}

bool TableSetCoder::write(BitSink& sink, const TableSetHeader& header,
                          const std::vector<std::uint8_t>& lengths)
{
    Plan fresh = plan(lengths, false);
    Plan kept = plan(lengths, true);
    const Plan& p = kept.bits < fresh.bits ? kept : fresh;

    sink.checkpoint(kRefillBeforeTableHeader);
    sink.writeBits(header.multimedia ? 1 : 0, 1);
    sink.writeBits(p.keep ? 1 : 0, 1);
    if (header.multimedia)
        sink.writeBits(header.channels - 1, 2);
    for (std::uint8_t l : p.codeLengthLengths)
        sink.writeBits(l, rar20::kCodeLengthBits);
    const std::vector<std::uint16_t> codes = canonicalCodes(p.codeLengthLengths);
    for (const Step& s : p.steps) {
        sink.checkpoint(kRefillBeforeCodeLength);
        sink.writeBits(codes[s.symbol], p.codeLengthLengths[s.symbol]);
        sink.writeBits(s.extra, extraBitsOf(s.symbol));
    }

    if (!p.keep)
        std::memset(previous_, 0, sizeof previous_);
    std::memcpy(previous_, lengths.data(), lengths.size());
    return p.keep;
}

}  // namespace pack
