/*
 * Turns counts of LZ symbols into estimated prices. Counts gathered code by code, or merged from
 * other statistics, feed an LzPrices, whose length tables fold symbol and extra bits together so
 * that DistancePrices can price a length with one lookup.
 */
#include "pack/symbol_prices.h"

#include <cmath>

namespace pack {

namespace {

template <std::size_t N>
void pricesFrom(const std::array<std::uint32_t, N>& freq, std::uint32_t* out)
{
    std::uint64_t total = 0;
    for (std::uint32_t f : freq)
        total += f;
    const double n = static_cast<double>(freq.size());
    // A prior keeps unseen symbols affordable but dear. With 2 rather than
    // 0.4 the parse leans less on a chunk's own rare symbols, which its
    // block's shared code gives longer codes: 0.1 % smaller on the
    // benchmark corpus and the sample product.
    const double prior = 2.0;
    const double all = static_cast<double>(total) + prior * n;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        // With `all` at 1024, a symbol seen 6 times gives log2(1024 / 8) = 7 bits, stored as 112.
        double bits = std::log2(all / (freq[s] + prior));
        if (bits < 1.0)
            bits = 1.0;
        // Beyond 15 bits only a quarter of the excess counts: 19 becomes 16, so rarer symbols
        // still cost more.
        if (bits > 15.0)
            bits = 15.0 + (bits - 15.0) * 0.25;
        out[s] = static_cast<std::uint32_t>(bits * kPriceScale + 0.5);
    }
}

}  // namespace

void LzStatistics::add(const LzCode& c)
{
    ++main[c.main];
    // `second` indexes a different table by the range of `main`; other codes count there only.
    if (c.main >= kFirstRecentSymbol && c.main < kFirstShortSymbol)
        ++recentLength[c.second];
    else if (c.main >= kFirstLongSymbol)
        ++distance[c.second];
    extraBits += c.extraBits1 + c.extraBits2;
}

void LzStatistics::add(const LzStatistics& o)
{
    for (std::size_t i = 0; i < main.size(); ++i)
        main[i] += o.main[i];
    for (std::size_t i = 0; i < distance.size(); ++i)
        distance[i] += o.distance[i];
    for (std::size_t i = 0; i < recentLength.size(); ++i)
        recentLength[i] += o.recentLength[i];
    extraBits += o.extraBits;
}

// With no counts, each symbol of an n-symbol table costs log2(n) bits.
LzPrices::LzPrices() : LzPrices(LzStatistics{}) {}

LzPrices::LzPrices(const LzStatistics& stats)
{
    pricesFrom(stats.main, main);
    pricesFrom(stats.distance, distance);
    pricesFrom(stats.recentLength, recentLength);
    for (std::uint32_t code = 0; code < 256; ++code) {
        const std::uint32_t slot = lengthSlot(code);
        // The distance's price is left out here; DistancePrices::at adds it.
        longLengthCode[code] = main[kFirstLongSymbol + slot] + kLengthExtraBits[slot] * kPriceScale;
        recentLengthCode[code] = recentLength[slot] + kLengthExtraBits[slot] * kPriceScale;
    }
    for (std::uint32_t k = 256; k < 256 + kLengthCodePadding; ++k)
        longLengthCode[k] = recentLengthCode[k] = 0;
}

// Yields kNoCode when no code fits.
std::uint32_t LzPrices::match(const MatchHistory& h, std::uint32_t d, std::uint32_t length) const
{
    return DistancePrices(*this, h, d).at(length);
}

}  // namespace pack
