#pragma once
// The RAR 2.0 packed stream's alphabets, as the decoder reads them and the
// writer writes them: one header, so that the two cannot drift apart.
//
// An LZ table set holds three codes: the main alphabet (literals, matches
// and the special symbols below), the distance slots of long matches, and
// the length slots of matches on a recent distance. A multimedia table set
// holds one 257-symbol code per channel: 256 byte deltas and one symbol that
// announces new tables.
//
// A slot stands for a range of values: its base plus the number read from
// its extra bits; each base is the previous one plus 2 to the previous
// extra-bit count.

#include <cstdint>

namespace rar20 {

constexpr std::uint32_t kMainSymbols = 298;
constexpr std::uint32_t kDistanceSymbols = 48;
constexpr std::uint32_t kRecentLengthSymbols = 28;
constexpr std::uint32_t kLzTableSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;
constexpr std::uint32_t kAudioSymbols = 257;
constexpr std::uint32_t kMaxChannels = 4;
constexpr std::uint32_t kMaxTableSize = kAudioSymbols * kMaxChannels;  // 1028

// The main alphabet: 0 to 255 literals, then these.
constexpr std::uint32_t kLiteralSymbols = 256;
constexpr std::uint32_t kRepeatLastSymbol = 256;   // the last match again
constexpr std::uint32_t kFirstRecentSymbol = 257;  // 257..260: a recent distance, length by slot
constexpr std::uint32_t kFirstShortSymbol = 261;   // 261..268: length 2, a short distance slot
constexpr std::uint32_t kLzNewTables = 269;        // a new table set follows
constexpr std::uint32_t kFirstLongSymbol = 270;    // 270..297: a length slot, then a distance
constexpr std::uint32_t kAudioNewTables = 256;     // in a channel's alphabet

constexpr std::uint32_t kWindowSize = 0x100000;  // 1 MB
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
constexpr std::uint32_t kMaxDistance = kWindowSize;
constexpr std::uint32_t kMaxMatchLength = 260;  // no code produces more

// The length the decoder adds on its own to a match on a recent distance
// (symbols 257 to 260): one for each step the distance has passed.
constexpr std::uint32_t recentLengthBonus(std::uint32_t distance)
{
    return (distance >= 257) + (distance >= 8192) + (distance >= 262144);
}
// The same for a long match (symbols 270 to 297), which has no step at 257.
constexpr std::uint32_t longLengthBonus(std::uint32_t distance)
{
    return (distance >= 8192) + (distance >= 262144);
}

inline constexpr std::uint8_t kLengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                 12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::uint8_t kLengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::uint32_t kDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::uint8_t kDistanceExtraBits[48] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::uint8_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::uint8_t kShortDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

}  // namespace rar20
