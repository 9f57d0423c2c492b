#include "format/audio_model.h"

namespace rar20 {

namespace {
constexpr std::int32_t kWeightFloor = -16;   // a weight at or above it may still drop
constexpr std::int32_t kWeightCeiling = 16;  // a weight below it may still rise
}  // namespace

// Out of line on purpose: it runs once every 32 bytes of a channel, and
// kept out of the decoder's loop it leaves that loop's registers alone.
void adaptWeights(std::uint32_t* sums, std::int32_t* weights)
{
    // The smallest value is carried along, not read back by its index: the
    // search is then a chain of compares, not of loads.
    std::uint32_t best = 0;
    std::uint32_t smallest = sums[0];
    // Unrolled, the chain is three instructions a sum.
#pragma GCC unroll 10
    for (std::uint32_t i = 1; i < 11; ++i) {
        if (sums[i] < smallest) {
            smallest = sums[i];
            best = i;
        }
    }
    for (std::uint32_t i = 0; i < 11; ++i)
        sums[i] = 0;
    if (best == 0)
        return;
    std::int32_t& weight = weights[(best - 1) / 2];
    const bool down = (best & 1) != 0;
    if (down) {
        if (weight >= kWeightFloor)
            --weight;
    } else if (weight < kWeightCeiling) {
        ++weight;
    }
}

}  // namespace rar20
