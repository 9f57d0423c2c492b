#include "pack/lz_symbols.h"

namespace pack {

namespace {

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

// Built by the compiler: the parser looks slots up for every candidate of
// every pass, where a table built on first use would be checked each time.
constexpr SlotIndex kSlotIndex{};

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

}  // namespace

std::uint32_t lengthSlot(std::uint32_t lengthCode) { return kSlotIndex.length[lengthCode]; }

std::uint32_t distanceSlot(std::uint32_t distance)
{
    const std::uint32_t value = distance - 1;
    if (value < 4096)
        return kSlotIndex.distanceLow[value];
    if (value >= kDistanceBase[kFirstWideSlot])
        return kFirstWideSlot + ((value - kDistanceBase[kFirstWideSlot]) >> kWideSlotBits);
    const std::uint32_t top = 31 - static_cast<std::uint32_t>(__builtin_clz(value));
    return 2 * top + ((value >> (top - 1)) & 1);
}

std::uint32_t shortDistanceSlot(std::uint32_t distance)
{
    return kSlotIndex.shortDistance[distance - 1];
}

}  // namespace pack
