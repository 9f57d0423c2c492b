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
constexpr std::uint32_t kLengthCodePadding = 3;

struct LzPrices {
    std::uint32_t main[kMainSymbols];
    std::uint32_t distance[kDistanceSymbols];
    std::uint32_t recentLength[kRecentLengthSymbols];
    // By length code (the length less the code's fixed offset and bonus):
    // a long match's main symbol with its extra bits, and a recent match's
    // length symbol with its extra bits.
    // (Padded past code 255, for readers that take several at a time.)
    std::uint32_t longLengthCode[256 + kLengthCodePadding];
    std::uint32_t recentLengthCode[256 + kLengthCodePadding];

    // Flat prices when nothing is known yet.
    LzPrices();
    explicit LzPrices(const LzStatistics& stats);

    std::uint32_t literal(std::uint8_t value) const { return main[value]; }
    // Price of the code matchCode would choose.
    std::uint32_t match(const MatchHistory& history, std::uint32_t distance,
                        std::uint32_t length) const;
};

constexpr std::uint32_t kNoCode = 0xFFFFFFFFu;

// The prices of one distance at every length, from one history: what does
// not depend on the length is worked out once. The optimal parser prices
// every length of every candidate this way. The code it prices is the one
// matchCode chooses, by the same preference: the last match again, the
// newest recent slot, a short match, a long one.
//
// A history is read once into a view for pricing many distances from it.
struct HistoryView {
    std::uint32_t recent[4];       // newest first
    std::uint32_t repeatDistance;  // the last match's, 0 for none
    std::uint32_t repeatLength;

    explicit HistoryView(const MatchHistory& h)
        : recent{h.recent(0), h.recent(1), h.recent(2), h.recent(3)},
          repeatDistance(h.lastLength != 0 ? h.lastDistance : 0), repeatLength(h.lastLength)
    {}
};

class DistancePrices {
public:
    DistancePrices(const LzPrices& prices, const MatchHistory& history, std::uint32_t distance)
        : DistancePrices(prices, HistoryView(history), distance)
    {}
    DistancePrices(const LzPrices& prices, const HistoryView& history, std::uint32_t distance)
        : prices_(prices), distance_(distance)
    {
        if (distance == 0 || distance > kMaxDistance) {
            usable_ = false;
            return;
        }
        if (distance == history.repeatDistance)
            repeatLength_ = history.repeatLength;
        for (std::uint32_t r = 0; r < 4; ++r) {
            if (history.recent[r] == distance) {
                recentBase_ = prices.main[kFirstRecentSymbol + r];
                recent_ = true;
                break;
            }
        }
        recentLow_ = 2 + recentLengthBonus(distance);
        longLow_ = 3 + longLengthBonus(distance);
    }

    // kNoCode when no code can carry the match.
    std::uint32_t at(std::uint32_t length) const
    {
        if (!usable_ || length < 2 || length > kMaxMatchLength)
            return kNoCode;
        if (length == repeatLength_)
            return prices_.main[kRepeatLastSymbol];
        if (recent_ && length >= recentLow_ && length - recentLow_ <= 255)
            return recentBase_ + prices_.recentLengthCode[length - recentLow_];
        if (length == 2 && distance_ <= 256)
            return shortPrice();
        if (length >= longLow_ && length - longLow_ <= 255)
            return prices_.longLengthCode[length - longLow_] + distancePrice();
        return kNoCode;
    }

    // The lengths [low, high] over which the price is base + table[length -
    // low], the repeat length aside: the recent code's range on a recent
    // distance, the long code's on any other. The parser prices whole
    // candidates through it without at()'s tests for each length; at()
    // gives the same prices there and the rest outside.
    struct Run {
        std::uint32_t low = 1;
        std::uint32_t high = 0;
        std::uint32_t base = 0;
        const std::uint32_t* table = nullptr;
    };
    Run run() const
    {
        Run r;
        if (!usable_)
            return r;
        const std::uint32_t low = recent_ ? recentLow_ : longLow_;
        r.low = low;
        r.high = low + 255 < kMaxMatchLength ? low + 255 : kMaxMatchLength;
        r.base = recent_ ? recentBase_ : distancePrice();
        r.table = recent_ ? prices_.recentLengthCode : prices_.longLengthCode;
        return r;
    }
    // The length at which this distance repeats the last match, or 0.
    std::uint32_t repeatLength() const { return repeatLength_; }

private:
    std::uint32_t shortPrice() const
    {
        const std::uint32_t slot = shortDistanceSlot(distance_);
        return prices_.main[kFirstShortSymbol + slot] + kShortDistanceExtraBits[slot] * kPriceScale;
    }
    std::uint32_t distancePrice() const
    {
        if (distancePrice_ == kNoCode)
            distancePrice_ = computeDistancePrice();
        return distancePrice_;
    }
    std::uint32_t computeDistancePrice() const
    {
        const std::uint32_t dslot = distanceSlot(distance_);
        return prices_.distance[dslot] + kDistanceExtraBits[dslot] * kPriceScale;
    }

    const LzPrices& prices_;
    std::uint32_t distance_;
    bool usable_ = true;
    bool recent_ = false;
    std::uint32_t repeatLength_ = 0;
    std::uint32_t recentBase_ = 0;
    std::uint32_t recentLow_ = 0;
    std::uint32_t longLow_ = 0;
    mutable std::uint32_t distancePrice_ = kNoCode;
};

}  // namespace pack
