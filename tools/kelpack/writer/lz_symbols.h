#pragma once
// The LZ alphabet of the RAR 2.0 packed stream as the encoder sees it: the
// slot tables that turn lengths and distances into codes plus extra bits,
// and the rules for which match can be written with which code.

#include <cstdint>

#include "unpack/lz_alphabet.h"

namespace kelpack::writer {

constexpr std::uint32_t kMainSymbols = 298;
constexpr std::uint32_t kDistanceSymbols = 48;
constexpr std::uint32_t kRecentLengthSymbols = 28;
constexpr std::uint32_t kLzTableSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;
constexpr std::uint32_t kAudioSymbols = 257;
constexpr std::uint32_t kMaxChannels = 4;
constexpr std::uint32_t kMaxTableSize = kAudioSymbols * kMaxChannels;
constexpr std::uint32_t kCodeLengthSymbols = 19;

constexpr std::uint32_t kRepeatLastSymbol = 256;
constexpr std::uint32_t kFirstRecentSymbol = 257;
constexpr std::uint32_t kFirstShortSymbol = 261;
constexpr std::uint32_t kLzNewTables = 269;
constexpr std::uint32_t kFirstLongSymbol = 270;
constexpr std::uint32_t kAudioNewTables = 256;

constexpr std::uint32_t kWindowSize = 0x100000;
constexpr std::uint32_t kMaxDistance = kWindowSize;
constexpr std::uint32_t kMaxMatchLength = 260;  // no code produces more

// The decoder's own slot tables.
using rar20::kDistanceBase;
using rar20::kDistanceExtraBits;
using rar20::kLengthBase;
using rar20::kLengthExtraBits;
using rar20::kShortDistanceBase;
using rar20::kShortDistanceExtraBits;

// Slot of a length code 0..255 (the value before the fixed offset).
std::uint32_t lengthSlot(std::uint32_t lengthCode);
// Slot of distance - 1, for distances 1..kMaxDistance.
std::uint32_t distanceSlot(std::uint32_t distance);
// Slot of a short distance 1..256.
std::uint32_t shortDistanceSlot(std::uint32_t distance);

// The length the decoder adds on its own for a match on a recent distance.
inline std::uint32_t recentLengthBonus(std::uint32_t distance)
{
    return (distance >= 257) + (distance >= 8192) + (distance >= 262144);
}
// The same for a long match (codes 270 to 297), which has no step at 257.
inline std::uint32_t longLengthBonus(std::uint32_t distance)
{
    return (distance >= 8192) + (distance >= 262144);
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

}  // namespace kelpack::writer
