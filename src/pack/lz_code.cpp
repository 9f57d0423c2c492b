/*
 * Decides whether a match can be written under the current history, and turns it into a symbol
 * with extra fields. matchEncodable and matchCode try the same forms in the same order, so they
 * must change together. The history is only read here; the caller records the match after taking
 * its code.
 */
#include "pack/lz_code.h"

namespace pack {

namespace {

bool recentLengthFits(std::uint32_t distance, std::uint32_t length)
{
    // The bonus raises the shortest length this form carries. Testing against low first keeps the
    // unsigned subtraction from wrapping.
    const std::uint32_t low = 2 + recentLengthBonus(distance);
    return length >= low && length - low <= 255;
}

bool longLengthFits(std::uint32_t distance, std::uint32_t length)
{
    const std::uint32_t low = 3 + longLengthBonus(distance);
    return length >= low && length - low <= 255;
}

}  // namespace

int recentSlotFor(const MatchHistory& history, std::uint32_t distance, std::uint32_t length)
{
    if (!recentLengthFits(distance, length))
        return -1;
    // A distance held twice gives its newest slot. Unfilled slots hold 0, which matchEncodable
    // rejects as a distance beforehand.
    for (std::uint32_t r = 0; r < 4; ++r)
        if (history.recent(r) == distance)
            return static_cast<int>(r);
    return -1;
}

bool matchEncodable(const MatchHistory& history, std::uint32_t distance, std::uint32_t length)
{
    if (distance == 0 || distance > kMaxDistance || length < 2 || length > kMaxMatchLength)
        return false;
    // A lastLength of 0 means no match has been recorded, so there is nothing to repeat.
    if (history.lastLength != 0 && distance == history.lastDistance && length == history.lastLength)
        return true;
    if (recentSlotFor(history, distance, length) >= 0)
        return true;
    if (length == 2 && distance <= 256)
        return true;
    return longLengthFits(distance, length);
}

LzCode matchCode(const MatchHistory& history, std::uint32_t distance, std::uint32_t length)
{
    LzCode c;
    if (history.lastLength != 0 && distance == history.lastDistance &&
        length == history.lastLength) {
        c.main = kRepeatLastSymbol;
        return c;
    }
    const int r = recentSlotFor(history, distance, length);
    if (r >= 0) {
        // The same offset recentLengthFits checked: length 10 with a bonus of 1 gives 7, which is
        // split into a slot and the remainder above its base.
        const std::uint32_t code = length - 2 - recentLengthBonus(distance);
        const std::uint32_t slot = lengthSlot(code);
        c.main = static_cast<std::uint16_t>(kFirstRecentSymbol + static_cast<std::uint32_t>(r));
        c.second = static_cast<std::uint8_t>(slot);
        c.extraBits1 = kLengthExtraBits[slot];
        c.extra1 = static_cast<std::uint16_t>(code - kLengthBase[slot]);
        return c;
    }
    if (length == 2 && distance <= 256) {
        const std::uint32_t slot = shortDistanceSlot(distance);
        c.main = static_cast<std::uint16_t>(kFirstShortSymbol + slot);
        c.extraBits1 = kShortDistanceExtraBits[slot];
        c.extra1 = static_cast<std::uint16_t>(distance - 1 - kShortDistanceBase[slot]);
        return c;
    }
    // Relies on the match being encodable: a length below 3 plus the bonus would wrap here.
    const std::uint32_t code = length - 3 - longLengthBonus(distance);
    const std::uint32_t slot = lengthSlot(code);
    const std::uint32_t dslot = distanceSlot(distance);
    c.main = static_cast<std::uint16_t>(kFirstLongSymbol + slot);
    c.extraBits1 = kLengthExtraBits[slot];
    c.extra1 = static_cast<std::uint16_t>(code - kLengthBase[slot]);
    c.second = static_cast<std::uint8_t>(dslot);
    c.extraBits2 = kDistanceExtraBits[dslot];
    c.extra2 = distance - 1 - kDistanceBase[dslot];
    return c;
}

}  // namespace pack
