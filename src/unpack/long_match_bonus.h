#pragma once
// The length a long match gains by its distance, as one load.

#include <cstdint>

#include "format/lz_alphabet.h"

namespace unpack {

// The length a long match gains by its distance, by distance / 8192: the
// steps of longLengthBonus lie at multiples of 8192, so this table gives it
// with one shift and one load.
struct LongBonusTable {
    std::uint8_t bonus[(rar20::kMaxDistance >> 13) + 1];
    constexpr LongBonusTable() : bonus()
    {
        for (std::uint32_t i = 0; i < sizeof bonus; ++i)
            bonus[i] = static_cast<std::uint8_t>(rar20::longLengthBonus(i << 13));
    }
    std::uint32_t operator()(std::uint32_t distance) const { return bonus[distance >> 13]; }
};
inline constexpr LongBonusTable kLongBonus;
static_assert(rar20::longLengthBonus(8191) == rar20::longLengthBonus(0) &&
                  rar20::longLengthBonus(262143) == rar20::longLengthBonus(8192) &&
                  rar20::longLengthBonus(rar20::kMaxDistance) == rar20::longLengthBonus(262144),
              "the long match's bonus steps at multiples of 8192");

}  // namespace unpack
