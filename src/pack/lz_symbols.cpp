#include "pack/lz_symbols.h"

namespace pack {

namespace {

struct SlotIndex {
    std::uint8_t length[256];
    std::uint8_t distanceLow[4096];  // distance - 1 below 4096
    std::uint8_t shortDistance[256];
    SlotIndex()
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

const SlotIndex& slotIndex()
{
    static const SlotIndex index;
    return index;
}

}  // namespace

std::uint32_t lengthSlot(std::uint32_t lengthCode) { return slotIndex().length[lengthCode]; }

std::uint32_t distanceSlot(std::uint32_t distance)
{
    const std::uint32_t value = distance - 1;
    if (value < 4096)
        return slotIndex().distanceLow[value];
    std::uint32_t slot = 24;
    while (slot + 1 < 48 && kDistanceBase[slot + 1] <= value)
        ++slot;
    return slot;
}

std::uint32_t shortDistanceSlot(std::uint32_t distance)
{
    return slotIndex().shortDistance[distance - 1];
}

}  // namespace pack
