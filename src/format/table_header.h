#pragma once
// How a RAR 2.0 table set is written: two flag bits (multimedia, keep), two
// more with the channel count in multimedia sets, the 19 code lengths of the
// code-length alphabet in 4 bits each, then the lengths of the set's codes
// in that alphabet. Symbols below 16 add to the previous set's length at the
// same position (modulo 16); 16 to 18 are runs.

#include <cstdint>

namespace rar20 {

// The flag bits, as the top two of the 16 bits that start a table set.
constexpr std::uint32_t kTableMultimediaBit = 0x8000;
constexpr std::uint32_t kTableKeepBit = 0x4000;  // else the previous lengths count as zero

constexpr std::uint32_t kCodeLengthSymbols = 19;
constexpr std::uint32_t kCodeLengthBits = 4;  // each code-length length

// The runs: the symbol, its extra bits, and the run length of extra 0.
constexpr std::uint32_t kRepeatPrevious = 16;  // the length before, 3 to 6 times
constexpr std::uint32_t kShortZeroRun = 17;    // zeros, 3 to 10
constexpr std::uint32_t kLongZeroRun = 18;     // zeros, 11 to 138

constexpr std::uint32_t runExtraBits(std::uint32_t symbol)
{
    return symbol == kRepeatPrevious ? 2
           : symbol == kShortZeroRun ? 3
           : symbol == kLongZeroRun  ? 7
                                     : 0;
}
constexpr std::uint32_t shortestRun(std::uint32_t symbol)
{
    return symbol == kLongZeroRun ? 11 : 3;
}

}  // namespace rar20
