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

// Slot of a length code 0..255 (the value before the fixed offset).
std::uint32_t lengthSlot(std::uint32_t lengthCode);
// Slot of distance - 1, for distances 1..kMaxDistance.
std::uint32_t distanceSlot(std::uint32_t distance);
// Slot of a short distance 1..256.
std::uint32_t shortDistanceSlot(std::uint32_t distance);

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
