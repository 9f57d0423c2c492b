/*
 * Maps lengths and distances to slot numbers, where a slot stands for a base value plus a number
 * of extra bits. Lookup tables built from the base and extra-bit arrays answer for lengths, short
 * distances and distances up to 4096; longer distances are found by a search through the bases.
 */
#include "lz_symbols.h"

namespace kelpack::writer {

// A slot covers the values from its base up to base + 2^extra - 1. Length code 11 falls in slot 9,
// base 10, with 1 in its single extra bit.
const std::uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const std::uint8_t kLengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Bases count from distance - 1: distance 20 becomes 19, slot 8, base 16, with 3 left for its
// three extra bits.
const std::uint32_t kDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const std::uint8_t kDistanceExtraBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                             5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                             11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const std::uint8_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const std::uint8_t kShortDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

namespace {

// The inverse of the slot arrays, one byte per value. The slots adjoin without gaps, so the
// constructor fills every entry: the last length slot, for instance, covers 224 to 255.
struct SlotIndex {
    std::uint8_t length[256];
    std::uint8_t distanceLow[4096];  // distance - 1 below 4096
    std::uint8_t shortDistance[256];
    SlotIndex()
    {
        for (std::uint32_t s = 0; s < 28; ++s)
            for (std::uint32_t v = kLengthBase[s]; v < kLengthBase[s] + (1u << kLengthExtraBits[s]); ++v)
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

const SlotIndex& slotIndex()
{
    // Built on the first call and shared afterwards; C++ guarantees that concurrent first calls
    // construct it once.
    static const SlotIndex index;
    return index;
}

}  // namespace

std::uint32_t lengthSlot(std::uint32_t lengthCode)
{
    return slotIndex().length[lengthCode];
}

std::uint32_t distanceSlot(std::uint32_t distance)
{
    // Distance 0 would wrap to the largest value and end in slot 47, so callers must pass at least
    // 1.
    const std::uint32_t value = distance - 1;
    if (value < 4096)
        return slotIndex().distanceLow[value];
    // Slot 24 starts at 4096, just where the table ends. Distance 10000 gives 9999, which passes
    // base 8192 but not 12288, so the slot is 26.
    std::uint32_t slot = 24;
    while (slot + 1 < 48 && kDistanceBase[slot + 1] <= value)
        ++slot;
    return slot;
}

std::uint32_t shortDistanceSlot(std::uint32_t distance)
{
    // Distance 100 reads entry 99, slot 5 with base 64, leaving 35 for the extra bits. The table
    // has 256 entries, so neither 0 nor anything above 256 may be passed.
    return slotIndex().shortDistance[distance - 1];
}

}  // namespace kelpack::writer
