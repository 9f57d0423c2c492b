#pragma once
// The LZ alphabet of the RAR 2.0 packed stream as the encoder sees it: the
// slot tables that turn lengths and distances into codes plus extra bits,
// and the rules for which match can be written with which code.

#include <cstdint>

#include "format/lz_alphabet.h"
#include "format/table_header.h"

namespace pack {

// The alphabets, the special symbols and the slot tables of the format.
using rar20::kAudioNewTables;
using rar20::kAudioSymbols;
using rar20::kCodeLengthSymbols;
using rar20::kDistanceBase;
using rar20::kDistanceExtraBits;
using rar20::kDistanceSymbols;
using rar20::kFirstLongSymbol;
using rar20::kFirstRecentSymbol;
using rar20::kFirstShortSymbol;
using rar20::kLengthBase;
using rar20::kLengthExtraBits;
using rar20::kLzNewTables;
using rar20::kLzTableSize;
using rar20::kMainSymbols;
using rar20::kMaxChannels;
using rar20::kMaxDistance;
using rar20::kMaxMatchLength;
using rar20::kMaxTableSize;
using rar20::kRecentLengthSymbols;
using rar20::kRepeatLastSymbol;
using rar20::kShortDistanceBase;
using rar20::kShortDistanceExtraBits;
using rar20::kWindowSize;
using rar20::longLengthBonus;
using rar20::recentLengthBonus;

// The slots of small values, looked up. Inline, with the arithmetic for far
// distances: the parser looks slots up for every candidate of every pass.
namespace slots {

struct SlotIndex {
    std::uint8_t length[256] = {};
    std::uint8_t distanceLow[4096] = {};  // distance - 1 below 4096
    std::uint8_t shortDistance[256] = {};
    constexpr SlotIndex()
    {
        for (std::uint32_t s = 0; s < 28; ++s)
            for (std::uint32_t v = kLengthBase[s]; v < kLengthBase[s] + (1u << kLengthExtraBits[s]);
                 ++v)
                length[v] = static_cast<std::uint8_t>(s);
        for (std::uint32_t s = 0; s < 48 && kDistanceBase[s] < 4096; ++s)
            for (std::uint32_t v = kDistanceBase[s];
                 v < kDistanceBase[s] + (1u << kDistanceExtraBits[s]) && v < 4096; ++v)
                distanceLow[v] = static_cast<std::uint8_t>(s);
        for (std::uint32_t s = 0; s < 8; ++s)
            for (std::uint32_t v = kShortDistanceBase[s];
                 v < kShortDistanceBase[s] + (1u << kShortDistanceExtraBits[s]); ++v)
                shortDistance[v] = static_cast<std::uint8_t>(s);
    }
};

// Built by the compiler (constant initialisation), so never checked for
// being built.
extern const SlotIndex kIndex;

// Past 4096 the distance slots go two to a power of two (a base of 2^b and
// one of 2^b + 2^(b-1)) up to 2^18, and from there one every 65536.
constexpr std::uint32_t kFirstWideSlot = 36;
constexpr std::uint32_t kWideSlotBits = 16;
static_assert(kDistanceBase[24] == 4096 && kDistanceBase[25] == 6144);
static_assert(kDistanceBase[kFirstWideSlot] == 262144 &&
              kDistanceBase[kFirstWideSlot - 1] == 196608);
static_assert(kDistanceBase[kFirstWideSlot + 1] - kDistanceBase[kFirstWideSlot] ==
              1u << kWideSlotBits);
static_assert(kDistanceBase[47] - kDistanceBase[kFirstWideSlot] == (47 - kFirstWideSlot)
                                                                       << kWideSlotBits);

}  // namespace slots

// Slot of a length code 0..255 (the value before the fixed offset).
inline std::uint32_t lengthSlot(std::uint32_t lengthCode)
{
    return slots::kIndex.length[lengthCode];
}

// Slot of distance - 1, for distances 1..kMaxDistance.
inline std::uint32_t distanceSlot(std::uint32_t distance)
{
    const std::uint32_t value = distance - 1;
    if (value < 4096)
        return slots::kIndex.distanceLow[value];
    if (value >= kDistanceBase[slots::kFirstWideSlot])
        return slots::kFirstWideSlot +
               ((value - kDistanceBase[slots::kFirstWideSlot]) >> slots::kWideSlotBits);
    const std::uint32_t top = 31 - static_cast<std::uint32_t>(__builtin_clz(value));
    return 2 * top + ((value >> (top - 1)) & 1);
}

// Slot of a short distance 1..256.
inline std::uint32_t shortDistanceSlot(std::uint32_t distance)
{
    return slots::kIndex.shortDistance[distance - 1];
}

// Smallest length a new (non-recent) distance can be written with: 2 for
// short distances, 3, 4 or 5 past the steps.
inline std::uint32_t minimumNewMatchLength(std::uint32_t distance)
{
    return distance <= 256 ? 2 : 3 + longLengthBonus(distance);
}
inline std::uint32_t maximumNewMatchLength(std::uint32_t distance)
{
    return 258 + longLengthBonus(distance);
}

}  // namespace pack
